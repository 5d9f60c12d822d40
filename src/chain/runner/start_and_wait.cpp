/*
 * Starts an external program with posix_spawn, waits for it to end and reports how the start or
 * the run went, plus the elapsed time. SpawnSetup prepares the child's descriptors, working
 * directory and signal state before the spawn. StartAndWait then builds argv, spawns and waits.
 * Start errno values are folded by StartErrorCode onto the codes that StartErrorText words, and
 * ProgramFailureText builds a message from them. FindProgram picks the file to run: the plain
 * name, or the name with ".exe" appended.
 */
#include "chainrun/start_and_wait.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

// Passed to posix_spawn, so the program inherits the caller's whole environment.
extern char** environ;

namespace lota::chainrun {

namespace {

// Owns the spawn attribute objects so every return path destroys them.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = posix_spawnattr_init(&attr_) == 0;
  }
  // Each object is destroyed only if its init succeeded, as the flags below record.
  ~SpawnSetup() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Returns 0 or the errno of the first setting that failed.
  int Configure(const fs::path& working_dir, const StartOptions& options) {
    // A failed init of either object is reported as ENOMEM.
    if (!actions_ok_ || !attr_ok_) return ENOMEM;
    // Stdin comes from /dev/null, so the program never waits on the caller's input.
    if (int rc = posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return rc;
    if (!options.output.empty()) {
      // Opened by the child before the change of directory: a relative name is the caller's.
      if (int rc = posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, options.output.c_str(),
                                                    O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
        return rc;
      }
      // Runs after the open above, so stderr goes to the same file as stdout.
      if (int rc = posix_spawn_file_actions_adddup2(&actions_, STDOUT_FILENO, STDERR_FILENO)) return rc;
    }
    // Nothing but stdin, stdout and stderr reaches the program, whatever the caller left open
    // without close-on-exec.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&actions_, 3)) return rc;
    if (!working_dir.empty()) {
      if (int rc = posix_spawn_file_actions_addchdir_np(&actions_, working_dir.c_str())) return rc;
    }
    // Ignored or blocked signals of the caller (SIGPIPE in a GUI, SIGINT while it waits) must not
    // carry over into the program.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // The sets only take effect because of the flags set on the next lines; without them the
    // caller's signal state would carry over.
    if (int rc = posix_spawnattr_setsigdefault(&attr_, &all)) return rc;
    if (int rc = posix_spawnattr_setsigmask(&attr_, &none)) return rc;
    if (int rc = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK)) return rc;
    return 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

}  // namespace

StartResult StartAndWait(const fs::path& program, const std::vector<std::string>& args,
                         const fs::path& working_dir, const StartOptions& options) {
  StartResult result;
  // Every return passes through finish, so seconds covers setup, spawn and wait, even on failure.
  const auto t0 = std::chrono::steady_clock::now();
  const auto finish = [&] {
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return result;
  };
  const auto fail_start = [&](int err) {
    // A zero error becomes EINVAL, so start_errno is never 0 on a start failure.
    result.start_errno = err != 0 ? err : EINVAL;
    result.start_error = StartErrorCode(result.start_errno);
    return finish();
  };

  SpawnSetup setup;
  // Spawn setup errors are reported the same way as spawn errors.
  if (int rc = setup.Configure(working_dir, options)) return fail_start(rc);

  // argv[0] is the program path itself. posix_spawn takes char* const[], so the const_casts are
  // needed; path and args must outlive the spawn.
  const std::string path = program.string();
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // glibc reports a failed chdir or exec in the child as the return value of posix_spawn.
  if (int rc = posix_spawn(&pid, path.c_str(), setup.actions(), setup.attr(), argv.data(), environ)) {
    return fail_start(rc);
  }

  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, 0);
    if (r == pid) break;
    // A wait interrupted by a signal is retried, not treated as a failure.
    if (r == -1 && errno == EINTR) continue;
    // Without a status there is no telling whether the program succeeded: that is a failure.
    result.wait_errno = r == -1 && errno != 0 ? errno : ECHILD;
    // exit_code takes the nonzero errno, so callers that only check the exit code still see a
    // failure.
    result.exit_code = result.wait_errno;
    return finish();
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // The shell convention: a child killed by signal 9 yields 137.
    result.exit_code = 128 + WTERMSIG(status);
  } else {
    result.exit_code = 128;  // not reachable without WUNTRACED / WCONTINUED
  }
  return finish();
}

int StartErrorCode(int errno_value) {
  switch (errno_value) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM: return 8;
    case ENOEXEC: return 11;
    case ELIBBAD: return 20;
    // Unlisted errno values pass through unchanged.
    default: return errno_value;
  }
}

// Codes without a text, such as 1, yield an empty view.
std::string_view StartErrorText(int code) {
  switch (code) {
    case 0: return "Zuwenig Speicher, ausführbare Datei war zerstört, Relokationswerte waren ungültig";
    case 2: return "Datei wurde nicht gefunden.";
    case 3: return "Verzeichnis wurde nicht gefunden.";
    case 5:
      return "Fehler beim gemeinsamen Zugriff auf eine Datei im Netz oder Fehler beim Zugriff auf "
             "eine gesperrte Datei im Netz.";
    case 6: return "Bibliothek forderte separate Datensegmente für jede Task an.";
    case 8: return "Zuwenig Speicher, um die Anwendung zu starten.";
    case 10: return "Falsche Windows-Version.";
    case 11:
      return "Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der "
             "EXE-Datei.";
    case 12: return "Anwendung für ein anderes Betriebssystem.";
    case 13: return "Anwendung für MS-DOS 4.0.";
    case 14: return "Typ der ausführbaren Datei unbekannt.";
    case 15: return "Versuch, eine Real-Mode-Anwendung (für eine frühere Windows-Version) zu laden.";
    case 16:
      return "Versuch, eine zweite Instanz einer ausführbaren Datei mit mehreren Datensegmenten, "
             "die nicht als nur lesbar gekennzeichnet waren, zu laden.";
    case 19:
      return "Versuch, eine komprimierte ausführbare Datei zu laden. Die Datei muß dekomprimiert "
             "werden, bevor sie geladen werden kann.";
    case 20:
      return "Ungültige dynamische Linkbibliothek (DLL). Eine der DLLs, die benötigt wurde, um die "
             "Anwendung auszuführen, war beschädigt.";
    default: return "";
  }
}

// Only the seven listed errno values get text. A passed-through errno that happens to equal a
// listed code gets none.
std::string_view StartErrorTextForErrno(int errno_value) {
  switch (errno_value) {
    case ENOENT:
    case ENOTDIR:
    case EACCES:
    case EPERM:
    case ENOMEM:
    case ENOEXEC:
    case ELIBBAD: return StartErrorText(StartErrorCode(errno_value));
    default: return "";
  }
}

std::string ProgramFailureText(std::string_view caption, const StartResult& result) {
  std::string text(caption);
  text += ": ";
  // A started program gets the text of code 0; one that failed to start gets the text of its
  // errno.
  text += result.Started() ? StartErrorText(0) : StartErrorTextForErrno(result.start_errno);
  return text;
}

fs::path FindProgram(const fs::path& dir, std::string_view name) {
  const fs::path plain = dir / std::string(name);
  std::error_code ec;
  // A filesystem error from exists counts as "not found"; ec is not inspected.
  if (fs::exists(plain, ec)) return plain;
  const fs::path exe = dir / (std::string(name) + ".exe");
  if (fs::exists(exe, ec)) return exe;
  // If neither file exists, the plain path is returned, so the later spawn reports ENOENT.
  return plain;
}

}  // namespace lota::chainrun
