// What a signal leaves behind: nothing. Every temporary file, folder and helper process of a
// run is listed here while it exists. SIGINT, SIGTERM and SIGHUP end the listed processes,
// remove the listed files and folders and end the program with 128 + the signal's number
// (130, 143, 129). SIGPIPE is ignored, so that a write into a closed pipe fails as an error that
// the writer reports (and cleans up after) instead of ending the program silently.
//
// The handlers are installed with the first entry. The table is fixed in size and the handler
// uses only async-signal-safe calls on it.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

namespace files {

// A listed file is removed; a listed folder loses the files in it, then itself; a listed
// process is killed and waited for before anything is removed. Each gives a slot for untrack(),
// or -1 when the table is full (the entry is then not cleaned up after a signal).
int track_file(const std::string& path);
int track_folder(const std::string& path);
int track_process(pid_t pid);
// The same for an entry named relative to the open folder `dir` (which the caller keeps open
// while it is listed): the removal follows the folder when it is moved meanwhile.
int track_file_at(int dir, const std::string& name);
int track_folder_at(int dir, const std::string& name);
// Removes the folder `name` in `dir` with the files in it (one level), as a signal would.
void remove_folder_at(int dir, const std::string& name);
void untrack(int slot);

// For worker threads, at their start: the signals go to the thread that lists and holds them.
void leave_signals_to_main_thread();

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that a step made of several calls
// (create a file and list it; rename outputs into place and take them off the list) is done
// whole or not at all when a signal comes.
class SignalHold {
  public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

  private:
    sigset_t old_;
};

}  // namespace files
