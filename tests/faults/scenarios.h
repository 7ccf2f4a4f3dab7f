// What the sweeps run: the launcher's whole flow on the host (its own media opened from a
// container file, verified, listed and extracted, a translation script, the installer's start
// against a fake), and the ciso tool's pack and extract through its main entry. Each scenario
// runs armed and then judges, disarmed, what the run left: a complete run must have the right
// result; a failed one a clear error, nothing outside its target, and its outputs gone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/faults/fault_injector.h"

// The files every sweep reads: a disc image, the container packed from it, and what the
// packs of the sweeps must give, made once in a folder of their own.
class SweepFixture {
public:
    static const SweepFixture& get();
    ~SweepFixture();

    std::filesystem::path folder;             // holds the sources, and the ciso outputs of a run
    std::filesystem::path image;              // the disc
    std::filesystem::path container;          // the launcher's and ciso extract's media
    std::map<std::string, std::string> tree;  // the disc's files: path to bytes
    // Every file of the folder with its bytes: what a run must leave in place.
    std::map<std::string, std::string> sources;
    // The outputs of each pack scenario, by file name.
    std::map<std::string, std::map<std::string, std::string>> packs;

private:
    SweepFixture();
};

// What a failed run must report: the code where memory ran out, or any code when a file
// operation failed. A run short of memory to the end (persistent) may lack the memory to say
// so or to remove its folder.
struct Expectation {
    bool out_of_memory;
    bool persistent;
};

class Scenario {
public:
    virtual ~Scenario() = default;
    virtual void run() = 0;
    // The outcome's name; failures of the checks are test failures.
    virtual std::string judge(const fault::Tally& tally, const Expectation& expected) = 0;
};

// The launcher with the installer starting (exit code 7) or failing to start with `start_error`.
std::unique_ptr<Scenario> launcher_scenario(err_t start_error);
// ciso extract of the container into a new folder.
std::unique_ptr<Scenario> ciso_extract_scenario();
// ciso pack of the disc, in one file or split into parts.
std::unique_ptr<Scenario> ciso_pack_scenario(bool split);
