// The files of a container being packed: written under a temporary name beside the target and
// renamed into place only once the container is complete, so that the target's name never
// holds half a container.
#pragma once

#include <string>
#include <vector>

#include "image/ciso_writer_files.h"

class PackOutputs final : public CisoOutputs {
public:
    // `temporary` names the first file while it is written; siblings follow the writer's naming
    // after either name.
    PackOutputs(std::u16string target, std::u16string temporary);

    err_t open(u32 file, CisoOutput** out) override;
    err_t close(CisoOutput* out) override;

    // The names the files written so far take in place.
    std::vector<std::u16string> targets() const;
    // Renames the files into place, siblings first and the first file last, so that a reader
    // finds the first file only beside its parts. On failure the caller discards.
    err_t commit();
    // Removes every file written: under its temporary name, or under the target's when a failed
    // commit had already moved it (only siblings: the first file moves last).
    void discard();

private:
    std::u16string name_of(const std::u16string& first, u32 file) const;

    std::u16string target_;
    std::u16string temporary_;
    CisoFileOutputs files_;
    std::vector<u32> opened_;
    std::vector<u32> placed_;
};

// "<folder>/.<name>.<tag>.tmp" for the target "<folder>/<name>": beside it, so that the rename
// stays on one volume, and not named like the target plus ".", which a reader would take for a
// sibling.
std::u16string pack_temporary_name(const std::u16string& target, const std::string& tag);

// pack_temporary_name with a fresh random tag; the error of the random source.
err_t pack_fresh_temporary_name(const std::u16string& target, std::u16string* out);

// Why `output` cannot be written: a directory, or a file that exists without `force`; empty
// when it can.
std::string output_refusal(const std::u16string& output, bool force);
