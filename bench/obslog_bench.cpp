// obslog run whole on a frame file of 32767 frames: the count, the listing
// (to /dev/null) and the printed sheet (820 pages, to a file); answered
// through the dialogue, and as a batch run that shows no listing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Builds a new directory under /tmp holding the frame file and the dialogue's answers, and returns
// its path; the caller removes it. Frame numbers take 16 bits, so they wrap to 0 past 65535
// frames.
std::string make_day(int frames) {
    char pattern[] = "/tmp/obslog-bench-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::FILE* out = std::fopen((dir + "/ip890715.dat").c_str(), "wb");
    static const char* waves[4] = {"   Ha", "5303A", "   D3", "6374A"};
    for (int i = 0; i < frames; ++i) {
        unsigned char record[24] = {};
        // Numbers count from 1, low byte first: the last of 32767 frames is 0x7FFF, stored as FF
        // 7F.
        record[0] = static_cast<unsigned char>((i + 1) & 0xFF);
        record[1] = static_cast<unsigned char>((i + 1) >> 8);
        // Eight characters and the terminating zero fill bytes 2 to 10; index 32766, for example,
        // gives 09:06:06.
        std::snprintf(reinterpret_cast<char*>(record + 2), 9, "%02d:%02d:%02d", i / 3600 % 24,
                      i / 60 % 60, i % 60);
        std::memcpy(record + 11, waves[i % 4], 5);
        std::memcpy(record + 17, " 1/125", 6);
        std::fwrite(record, 1, sizeof record, out);
    }
    std::fclose(out);
    std::FILE* answers = std::fopen((dir + "/answers").c_str(), "w");
    std::fputs("a:\n890715\ny\n", answers);
    std::fclose(answers);
    return dir;
}

int run_obslog(const std::string& dir, bool batch) {
    std::string program = std::string(STATION_BIN_DIR) + "/obslog";
    std::string sheet = dir + "/sheet.prn";
    // Each run starts without the sheet of the run before.
    unlink(sheet.c_str());
    std::vector<std::string> env = {"PC98_DRIVE_A=" + dir, "PC98_PRINTER=file:" + sheet,
                                    "PC98_CONSOLE=sjis"};
    // These pointers, like those in argv below, lead into strings that must stay alive and
    // unchanged until the spawn. The child gets these three variables and nothing else of the
    // parent's environment.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir + "/answers").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string options[] = {"--dir", "a:", "--date", "890715", "--print"};
    std::vector<char*> argv = {program.data()};
    if (batch)
        for (auto& o : options)
            argv.push_back(o.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, like one that could not be
    // started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The day is made once, outside the timed loop, and serves every iteration.
void run_whole(benchmark::State& state, bool batch) {
    std::string dir = make_day(32767);
    for (auto _ : state) {
        if (run_obslog(dir, batch) != 0) {
            state.SkipWithError("obslog failed");
            break;
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

void ListAndPrint32767Frames(benchmark::State& state) {
    run_whole(state, false);
}

void BatchPrint32767Frames(benchmark::State& state) {
    run_whole(state, true);
}

} // namespace

// Real time is measured because the work happens in a child process, which this process's own
// processor time leaves out.
BENCHMARK(ListAndPrint32767Frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BatchPrint32767Frames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
