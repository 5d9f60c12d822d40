// A stand-in for the chain programs. It records each call and then does what STANDIN.CFG in its
// working directory says for that call.
//
// CALLS.LOG (appended, one line per call): name, working directory, arguments, separated by tabs.
// The name is the file name of argv[0] without ".exe".
//
// STANDIN.CFG: lines "name<TAB>action<TAB>action...". The k-th line for a name applies to its k-th
// call, the last one to every later call; without a line the call just exits 0. Actions, in order:
//   exit=N          exit with N (after the other actions)
//   signal=N        end by signal N
//   sleep=MS        sleep MS milliseconds
//   touch=FILE      create FILE empty
//   text=FILE       write "FEHLER: Normalgleichungsmatrix singulär\r\n" (Windows-1252) to FILE
//   remove=FILE     delete FILE
//   absent=FILE     exit 90 when FILE exists
//   stdin-null      exit 91 unless stdin is /dev/null
//   no-extra-fds    exit 92 when any descriptor above 2 is open
//   say=TEXT        print TEXT on stdout
//   interrupt=N     send signal N to the parent process
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, sep)) out.push_back(field);
  return out;
}

std::string NameOf(const char* argv0) {
  std::string name = argv0;
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name;
}

int CallsSoFar(const std::string& name) {
  std::ifstream in("CALLS.LOG");
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.rfind(name + "\t", 0) == 0) ++n;
  }
  return n;
}

std::vector<std::string> ActionsFor(const std::string& name, int call) {
  std::ifstream in("STANDIN.CFG");
  std::string line;
  std::vector<std::vector<std::string>> lines;
  while (std::getline(in, line)) {
    auto fields = Split(line, '\t');
    if (!fields.empty() && fields[0] == name) {
      fields.erase(fields.begin());
      lines.push_back(fields);
    }
  }
  if (lines.empty()) return {};
  return lines[std::min<std::size_t>(call, lines.size()) - 1];
}

bool StdinIsDevNull() {
  struct stat in {}, null {};
  if (fstat(0, &in) != 0 || stat("/dev/null", &null) != 0) return false;
  return S_ISCHR(in.st_mode) && in.st_rdev == null.st_rdev;
}

bool ExtraDescriptorsOpen() {
  DIR* d = opendir("/proc/self/fd");
  if (!d) return true;
  const int own = dirfd(d);
  bool extra = false;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::atoi(e->d_name);
    if (fd > 2 && fd != own) extra = true;
  }
  closedir(d);
  return extra;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = NameOf(argv[0]);
  const int call = CallsSoFar(name) + 1;
  {
    char cwd[4096];
    std::string record = name + "\t" + (getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 1; i < argc; ++i) record += std::string("\t") + argv[i];
    std::ofstream log("CALLS.LOG", std::ios::app | std::ios::binary);
    log << record << "\n";
  }
  int code = 0;
  for (const std::string& action : ActionsFor(name, call)) {
    const auto eq = action.find('=');
    const std::string key = action.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : action.substr(eq + 1);
    if (key == "exit") {
      code = std::atoi(value.c_str());
    } else if (key == "signal") {
      std::fflush(nullptr);
      // The default action, also in a sanitizer build, which installs its own SIGSEGV handler.
      const int sig = std::atoi(value.c_str());
      std::signal(sig, SIG_DFL);
      kill(getpid(), sig);
      sleep(2);  // only reached when the signal is blocked or ignored
      return 94;
    } else if (key == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
    } else if (key == "touch") {
      std::ofstream(value, std::ios::binary);
    } else if (key == "text") {
      std::ofstream(value, std::ios::binary) << "FEHLER: Normalgleichungsmatrix singul\xE4r\r\n";
    } else if (key == "remove") {
      std::remove(value.c_str());
    } else if (key == "absent") {
      if (access(value.c_str(), F_OK) == 0) return 90;
    } else if (key == "stdin-null") {
      if (!StdinIsDevNull()) return 91;
    } else if (key == "no-extra-fds") {
      if (ExtraDescriptorsOpen()) return 92;
    } else if (key == "interrupt") {
      kill(getppid(), std::atoi(value.c_str()));
    } else if (key == "say") {
      std::cout << value << std::endl;
    } else {
      std::cerr << "stand-in: unknown action " << action << "\n";
      return 93;
    }
  }
  return code;
}
