/*
 * Compresses a text by running an external tool on a temporary file and reading back what it
 * wrote. The text goes into a fresh folder, the path of that file becomes the last argument, and
 * standard output is directed to a second file there. The result is read before the folder is
 * removed on return.
 */
#include "support/ToolCompression.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "support/TestFiles.h"

extern char** environ;

namespace quorvane::testing {

std::optional<std::string> compressedByTool(std::string_view text,
                                            const std::vector<std::string>& arguments) {
    const TempDir dir;
    const std::string input = dir.write("text", text);
    const std::string output = dir.file("compressed");
    std::vector<std::string> command = arguments;
    command.push_back(input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (std::string& argument : command)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // The `p` variant looks the tool up on PATH. A tool that cannot be started may show up here as
    // an error or later as exit status 127; both give nothing.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return readFile(output);
}

}  // namespace quorvane::testing
