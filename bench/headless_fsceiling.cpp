// SPDX-License-Identifier: GPL-3.0-or-later
// What the machine's file system gives to parallel work of the kind a
// conversion does: each thread writes small files through a temporary name
// and a rename, looks names up, and removes everything again, in a folder of
// its own. The same total work on 1 and on N threads; the ratio is the
// ceiling for the conversion's own scaling, whose work is mostly such calls.
//
//   headless_fsceiling FOLDER THREADS...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int totalFiles = 4096;
constexpr size_t fileBytes = 16 * 1024;

void churn(const std::string& folder, int files)
{
    mkdir(folder.c_str(), 0700);
    const std::vector<char> bytes(fileBytes, 'x');
    for (int i = 0; i < files; ++i) {
        const std::string name = folder + "/" + std::to_string(i);
        const std::string temporary = name + ".tmp";
        struct stat info {};
        stat(name.c_str(), &info);
        const int fd = open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0)
            continue;
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        close(fd);
        if (written == static_cast<ssize_t>(bytes.size()))
            rename(temporary.c_str(), name.c_str());
    }
    for (int i = 0; i < files; ++i)
        unlink((folder + "/" + std::to_string(i)).c_str());
    rmdir(folder.c_str());
}

double runMs(const std::string& root, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(churn, root + "/fsceiling-" + std::to_string(getpid()) + "-" + std::to_string(t),
                             totalFiles / threads);
    for (std::thread& worker : workers)
        worker.join();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double bestOfThree(const std::string& root, int threads)
{
    double best = runMs(root, threads);
    for (int i = 0; i < 2; ++i)
        best = std::min(best, runMs(root, threads));
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER THREADS...\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    const double one = bestOfThree(root, 1);
    for (int i = 2; i < argc; ++i) {
        const int threads = std::max(1, std::atoi(argv[i]));
        const double many = bestOfThree(root, threads);
        std::printf("%d %.3f\n", threads, one / many / threads);
    }
    return 0;
}
