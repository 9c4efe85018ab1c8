#include "support/TestFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quorvane::testing {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
    return (path_ / name).string();
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    const std::string target = file(name);
    writeFile(target, bytes);
    return target;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string> temporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".quorvane-") != std::string::npos) names.push_back(name);
    }
    return names;
}

std::string makeGame(std::string_view eco, std::string_view result, std::string_view white) {
    std::string game;
    game += "[Event \"Test\"]\n";
    game += "[White \"" + std::string(white) + "\"]\n";
    game += "[Black \"Black player\"]\n";
    game += "[Result \"" + std::string(result) + "\"]\n";
    game += "[ECO \"" + std::string(eco) + "\"]\n";
    game += "\n1. e4 e5 2. Nf3 Nc6 " + std::string(result) + "\n\n";
    return game;
}

std::string mixedCollection(int games) {
    std::string text;
    for (int i = 0; i < games; ++i) {
        std::string game = makeGame(std::string(1, static_cast<char>('A' + i % 5)) + "10",
                                    i % 3 == 0 ? "1-0" : "*", "Player " + std::to_string(i));
        if (i % 7 == 0) game.insert(game.find("\n\n") + 2, "{ a comment }\r\n");
        text += game;
    }
    return text;
}

std::filesystem::path corpusDir() {
    const std::filesystem::path dir = QUORVANE_CORPUS_DIR;
    std::error_code error;
    return std::filesystem::is_directory(dir, error) ? dir : std::filesystem::path();
}

namespace {

std::string drain(int descriptor) {
    std::string text;
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, chunk, sizeof chunk);
        if (got > 0) {
            text.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(descriptor);
    return text;
}

// Writes `bytes` to `descriptor` and closes it. A child that stops reading early costs this
// thread a failed write, not the process a SIGPIPE.
void feed(int descriptor, const std::string& bytes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    ::close(descriptor);
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingDir) {
    ProcessOptions options;
    options.workingDir = workingDir;
    return runProcess(program, arguments, options);
}

std::vector<char*> argvOf(std::vector<std::string>& strings) {
    std::vector<char*> argv;
    for (std::string& argument : strings)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const ProcessOptions& options) {
    // Output goes to files, not pipes, so a large output cannot block the child.
    TempDir capture;
    const std::string outPath = capture.file("stdout");
    const std::string errPath = capture.file("stderr");

    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argvOf(argvStrings);
    std::vector<std::string> environment = options.environment;

    int inputPipe[2] = {-1, -1};
    if (options.input && ::pipe2(inputPipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        const int in = options.input ? inputPipe[0] : ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::chdir(options.workingDir.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (std::string& entry : environment)
            ::putenv(entry.data());
        if (options.fileSizeLimit > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    std::thread feeder;
    if (options.input) {
        ::close(inputPipe[0]);
        feeder = std::thread(feed, inputPipe[1], *options.input);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (feeder.joinable()) feeder.join();
    ProcessResult result;
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = drain(::open(outPath.c_str(), O_RDONLY));
    result.err = drain(::open(errPath.c_str(), O_RDONLY));
    return result;
}

}  // namespace quorvane::testing
