// The output of the page writers: a file, a device or standard output.
#include "page_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool open_page_output(OutputFile& file, const std::string& path, std::string& error) {
    if (path != "-")
        return output_open(file, path, error);
    file.fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    file.path = "standard output";
    if (file.fd < 0) {
        error = std::string("cannot write to standard output: ") + std::strerror(errno);
        return false;
    }
    return true;
}
