// Writes the benchmark's recorder file: make_setmeans_recording FILE [STATIONS] (default 10000).
#include <cstdio>
#include <cstdlib>

#include "recording_generator.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_setmeans_recording FILE [STATIONS]\n");
    return 2;
  }
  const int stations = argc == 3 ? std::atoi(argv[2]) : 10000;
  return lota::bench::WriteSetMeansRecording(argv[1], stations) ? 0 : 1;
}
