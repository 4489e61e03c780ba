// Replays fuzz inputs through LLVMFuzzerTestOneInput: every file named on the command line, and
// every file inside a directory named there. Used where the target is not built with libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Feeds stored files to the fuzz target one after another in a single process, so state the target
// keeps carries over between them. main expands directories one level deep and runFile loads each
// file whole before the call. Paths that cannot be read are counted and the run goes on, but the
// exit status is then 1.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Weak, so a target without this function still links; its address is then null, which main tests
// before calling.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

static int runFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.empty() ? nullptr : bytes.data(), bytes.size());
    return 0;
}

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    int failures = 0;
    size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "no such input: %s\n", argv[i]);
            ++failures;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            DIR* dir = opendir(argv[i]);
            if (!dir) { ++failures; continue; }
            // Names are gathered and the directory closed before any input runs. Entries starting
            // with a dot are left out, which also drops the directory itself and its parent.
            std::vector<std::string> names;
            while (dirent* e = readdir(dir)) {
                if (e->d_name[0] != '.') names.push_back(std::string(argv[i]) + "/" + e->d_name);
            }
            closedir(dir);
            for (const auto& n : names) { failures += runFile(n); ++inputs; }
        } else {
            failures += runFile(argv[i]);
            ++inputs;
        }
    }
    std::printf("replayed %zu inputs\n", inputs);
    return failures == 0 ? 0 : 1;
}
