# The -j N option of the tools' scripts, sourced by them; each script has
# its own refuse MESSAGE, which says the fault and exits.
#
#   take_jobs_option ARG...  for ARG -j N or -jN: sets jobs to N and
#                            jobs_taken to the arguments it took (2 or 1)
take_jobs_option() {
  local count
  if [ "$1" = -j ]; then
    [ $# -ge 2 ] || refuse "option requires an argument -- 'j'"
    count=$2
    jobs_taken=2
  else
    count=${1#-j}
    jobs_taken=1
  fi
  [[ $count =~ ^[1-9][0-9]{0,3}$ ]] || refuse "-j takes a whole number from 1 to 9999, not '$count'"
  jobs=$count
}
