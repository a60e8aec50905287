#pragma once
// For tests that run the vector routines on every instruction set this
// process may use: each target in turn, the processor's best again at the
// end (also when an assertion leaves the test early), and a line in the
// test's output naming the sets compared and those this machine lacks.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/vector_targets.h"

namespace tavo::test {

// Every target of this process, best first; on leaving, the best one again.
class EachVectorTarget {
public:
    EachVectorTarget() : targets_(dispatchable_vector_targets()) {
        std::string compared, lacking;
        for (const std::int64_t t : targets_) compared += (compared.empty() ? "" : ", ") + vector_target_names(t);
        for (const char* name : {"avx512", "avx2", "sse4", "ssse3", "sse2"})
            if (compared.find(name) == std::string::npos) lacking += (lacking.empty() ? "" : ", ") + std::string(name);
        ::testing::Test::RecordProperty("vector_targets_compared", compared);
        std::cout << "[ targets  ] compared: " << compared
                  << "; skipped (not on this processor or excluded by TAVO_VECTOR_TARGET): "
                  << (lacking.empty() ? "none" : lacking) << "\n";
    }
    ~EachVectorTarget() { dispatch_vector_target(0); }
    EachVectorTarget(const EachVectorTarget&) = delete;
    EachVectorTarget& operator=(const EachVectorTarget&) = delete;

    const std::vector<std::int64_t>& targets() const { return targets_; }
    // Makes the vector routines use target alone; returns its name.
    static std::string use(std::int64_t target) {
        dispatch_vector_target(target);
        return vector_target_names(target);
    }

private:
    std::vector<std::int64_t> targets_;
};

}  // namespace tavo::test
