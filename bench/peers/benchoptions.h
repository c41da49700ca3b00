#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

// The "--name value" options the channel and peer benchmarks share.
struct BenchOptions
{
    std::int64_t bytes = 50000000; // bytes
    int records = 1000;
    int size = 0;                  // bytes per call record; 0: the mode's own size
    int interval = 10000;          // microseconds between call records
    double seconds = 30;
    double warmup = 0;             // seconds of records before the measured ones
    std::string key = "tarvel";
    std::string via;               // "ser2net": through its raw TCP accepter
    std::string terminal;          // the terminal emulator picocom runs in, if any
    int runs = 10;
    std::string service;           // the capture service's binary
    std::string floor;             // the bare Qt floor under it

    // Reads argv[first], argv[first + 1]... as pairs; unknown names are skipped.
    static BenchOptions parse(int argc, char *argv[], int first)
    {
        BenchOptions o;
        for (int i = first; i + 1 < argc; i += 2) {
            const char *name = argv[i];
            const char *value = argv[i + 1];
            if (!std::strcmp(name, "--bytes"))
                o.bytes = std::atoll(value);
            else if (!std::strcmp(name, "--records"))
                o.records = std::atoi(value);
            else if (!std::strcmp(name, "--size"))
                o.size = std::atoi(value);
            else if (!std::strcmp(name, "--interval"))
                o.interval = std::atoi(value);
            else if (!std::strcmp(name, "--seconds"))
                o.seconds = std::atof(value);
            else if (!std::strcmp(name, "--warmup"))
                o.warmup = std::atof(value);
            else if (!std::strcmp(name, "--key"))
                o.key = value;
            else if (!std::strcmp(name, "--via"))
                o.via = value;
            else if (!std::strcmp(name, "--terminal"))
                o.terminal = value;
            else if (!std::strcmp(name, "--runs"))
                o.runs = std::atoi(value);
            else if (!std::strcmp(name, "--service"))
                o.service = value;
            else if (!std::strcmp(name, "--floor"))
                o.floor = value;
        }
        return o;
    }

    int sizeOr(int modeDefault) const { return size > 0 ? size : modeDefault; }
};
