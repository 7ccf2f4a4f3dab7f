// Signing executables in tests with tools nobody here wrote: a throw-away self-signed
// certificate made by openssl in the test's folder, osslsigncode to sign and to verify. Commands
// run through the POSIX shell, so only POSIX tests use this.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace signing_test {

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Runs a shell command with its output in `log`; true when it exits with 0. A failure is
// reported with the command and its output.
inline bool run(const std::string& command, const std::filesystem::path& log) {
    const std::string line = command + " >" + quoted(log) + " 2>&1";
    if (std::system(line.c_str()) == 0) return true;
    std::ifstream in(log, std::ios::binary);
    ADD_FAILURE() << line << "\n"
                  << std::string(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
    return false;
}

inline bool tools_present() {
    return std::system(
               "command -v osslsigncode >/dev/null 2>&1 && "
               "command -v openssl >/dev/null 2>&1") == 0;
}

// A key and certificate in `folder`, made when constructed; `ready` says whether that worked.
class Signer {
public:
    explicit Signer(const std::filesystem::path& folder)
        : key_(folder / "key.pem"),
          certificate_(folder / "certificate.pem"),
          log_(folder / "signing-log.txt") {
        ready =
            run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=kv-signing-test"
                " -keyout " +
                    quoted(key_) + " -out " + quoted(certificate_),
                log_);
    }

    // With SHA-256; `nest` adds a second signature to the one `in` carries.
    bool sign(const std::filesystem::path& in, const std::filesystem::path& out,
              bool nest = false) const {
        return run("osslsigncode sign" + std::string(nest ? " -nest" : "") + " -h sha256 -certs " +
                       quoted(certificate_) + " -key " + quoted(key_) + " -in " + quoted(in) +
                       " -out " + quoted(out),
                   log_);
    }
    bool verify(const std::filesystem::path& exe) const {
        return run("osslsigncode verify -in " + quoted(exe) + " -CAfile " + quoted(certificate_),
                   log_);
    }

    bool ready = false;

private:
    std::filesystem::path key_, certificate_, log_;
};

}  // namespace signing_test
