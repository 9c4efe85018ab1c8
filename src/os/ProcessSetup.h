// What each program sets up before anything else: standard streams, signals, terminals.
#pragma once

namespace quorvane {

// What a program of this project sets up before it does anything else:
// - a standard stream that is closed is opened on /dev/null, so that no file the program
//   opens takes its number and receives its messages;
// - SIGPIPE is ignored: a reader of standard output that goes away early (a pager, `head`)
//   must not end the run, since the output files, not the progress lines, are the work;
// - SIGXFSZ is ignored, so that an output that outgrows a file size limit gives a write error
//   and a message like a full disk does;
// - SIGINT, SIGTERM and SIGHUP remove the temporary output files before ending the process;
// - standard output and standard error are marked as terminals where they are, so that
//   messages show control bytes from names and input escaped there.
void setUpProcess();

}  // namespace quorvane
