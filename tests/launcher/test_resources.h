// Installs a table of in-memory resources for the life of the object (host only: the POSIX
// port's executables carry none).
#pragma once

#include <initializer_list>
#include <vector>

#include "launcher/resources_posix.h"

class TestResources {
public:
    TestResources(std::initializer_list<TestResource> entries) : table_(entries) {
        resources_test_install(table_.data(), u32(table_.size()));
    }
    ~TestResources() { resources_test_install(nullptr, 0); }
    TestResources(const TestResources&) = delete;
    TestResources& operator=(const TestResources&) = delete;

private:
    std::vector<TestResource> table_;
};

// An OPTION resource holding `value` with its terminating zero unit.
template <u32 units>
TestResource option_resource(const char16_t* name, const char16_t (&value)[units]) {
    return {u"OPTION", name, value, units * sizeof(char16_t)};
}
