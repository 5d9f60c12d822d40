// A long recorder file in the first dialect for the set-means benchmark: `stations` stations of
// two half-sets (face I and face II) with eight targets each, distances, zenith angles, heights,
// a reference target with its closing reading, and small reading noise.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace lota::bench {

inline bool WriteSetMeansRecording(const std::filesystem::path& file, int stations) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  std::mt19937 random(4711);
  std::uniform_real_distribution<double> noise(-0.0008, 0.0008);
  char line[96];
  int record = 0;
  const auto emit = [&](int code, long long point, double distance, double direction, double zenith) {
    record = record % 999 + 1;
    std::string text(55, ' ');
    std::snprintf(line, sizeof line, "%3d", record);
    text.replace(0, 3, line);
    std::snprintf(line, sizeof line, "%2d", code);
    text.replace(6, 2, line);
    if (point > 0) {
      std::snprintf(line, sizeof line, "%10lld", point);
      text.replace(8, 10, line);
    }
    if (distance > 0) {
      std::snprintf(line, sizeof line, "%9.3f", distance);
      text.replace(24, 9, line);
    }
    if (direction >= 0) {
      std::snprintf(line, sizeof line, "%8.4f", direction);
      text.replace(36, 8, line);
    }
    if (zenith > 0) {
      std::snprintf(line, sizeof line, "%8.4f", zenith);
      text.replace(47, 8, line);
    }
    out << text << "\r\n";
  };
  const auto height = [&](int code, const char* value) {
    record = record % 999 + 1;
    std::snprintf(line, sizeof line, "%3d   %2d    %s", record, code, value);
    out << line << "\r\n";
  };
  emit(14, 0, 0.001, -1, 0);  // the "." in column 30 marks the dialect
  emit(0, 0, 0, -1, 0);
  for (int s = 0; s < stations; ++s) {
    const long long station = 100000 + s;
    for (int face = 0; face < 2; ++face) {
      const double turn = face == 0 ? 0.0 : 200.0 + 37.1234;
      emit(40, station, 0, turn, 0);
      height(50, " 00160");
      for (int t = 0; t < 8; ++t) {
        const double truth = 45.0 * t + 3.2109;
        const double direction = std::fmod(truth + turn + noise(random) + 400.0, 400.0);
        const double zenith = face == 0 ? 98.5 + 0.3 * t : 301.5 - 0.3 * t;
        emit(t % 4 == 3 ? 49 : 41, 200000 + (s + t) % 5000, t % 4 == 3 ? 0 : 80.0 + 10.0 * t,
             direction, zenith + noise(random));
        if (t == 2) height(51, " 00130");
      }
      emit(45, 0, 0, std::fmod(turn + 0.0004, 400.0), 0);
    }
  }
  return static_cast<bool>(out);
}

}  // namespace lota::bench
