#pragma once

#include <QString>

#include <cstdio>

// tarvel-capture --status: asks the running service and prints its answer.
namespace StatusClient {
enum Exit { Capturing = 0, NotCapturing = 1, NotRunning = 3 };
// Waits at most a few seconds in all; the exit status for monitoring scripts.
Exit ask(const QString &socketName, std::FILE *out = stdout);
}
