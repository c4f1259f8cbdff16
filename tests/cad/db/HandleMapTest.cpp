// The flat handle map: dense handles in their own slots, far ones hashed apart, and the
// move of far handles into the direct slots when the map grows.

#include "cad/db/detail/HandleMap.h"

#include <gtest/gtest.h>

#include <map>

using cad::db::detail::HandleMap;
using cad::db::detail::HandleSet;

namespace {

// Every handle finds its own value, the others none, and a walk visits each handle once.
void expectSameAs(const HandleMap<uint64_t>& m, const std::map<uint64_t, uint64_t>& want)
{
    ASSERT_EQ(m.size(), want.size());
    for (const auto& [h, v] : want) {
        const uint64_t* got = m.find(h);
        ASSERT_NE(got, nullptr) << std::hex << h;
        EXPECT_EQ(*got, v) << std::hex << h;
        for (uint64_t near : {h + 1, h - 1}) {
            if (!want.count(near)) {
                EXPECT_EQ(m.find(near), nullptr) << std::hex << near;
            }
        }
    }
    EXPECT_EQ(m.find(0), nullptr);
    std::map<uint64_t, uint64_t> walked;
    m.forEach([&](uint64_t h, uint64_t v) { EXPECT_TRUE(walked.emplace(h, v).second) << std::hex << h; });
    EXPECT_EQ(walked, want);
}

} // namespace

TEST(HandleMap, DenseAndFarHandlesMixed)
{
    struct Case {
        const char* name;
        size_t reserve;
        uint64_t maxHandle; // reserved up to this handle; 0: by the count only
    };
    // Without room reserved, handles above the direct slots go to the hashed table first
    // and move into the direct slots as the map grows. Room reserved up to a largest handle
    // is exceeded by the handles above it.
    for (const Case& c : {Case{"reserved", 5000, 0}, Case{"growing", 0, 0}, Case{"reserved to handle 2000", 2000, 2000},
                          Case{"reserved to a far handle", 2000, 1u << 20}}) {
        SCOPED_TRACE(c.name);
        HandleMap<uint64_t> m;
        if (c.maxHandle)
            m.reserve(c.reserve, c.maxHandle);
        else
            m.reserve(c.reserve);
        std::map<uint64_t, uint64_t> want;
        auto add = [&](uint64_t h) {
            m.insertNew(h, h * 7);
            want[h] = h * 7;
        };
        for (uint64_t i = 0; i < 2000; ++i) {
            add(12000 - i * 3);    // above the direct slots until it grows
            add(i + 1);            // dense from 1
            add((i + 1) << 32);    // strided
            add(~uint64_t(0) - i); // at the top of the range
        }
        expectSameAs(m, want);
        EXPECT_EQ(m[5], 35u);
    }
}

TEST(HandleMap, SetInsertsEachHandleOnce)
{
    HandleSet s;
    EXPECT_TRUE(s.insert(0x10));
    EXPECT_FALSE(s.insert(0x10));
    EXPECT_TRUE(s.insert(uint64_t(1) << 40));
    EXPECT_FALSE(s.insert(uint64_t(1) << 40));
    EXPECT_EQ(s.count(0x10), 1u);
    EXPECT_EQ(s.count(0x11), 0u);
    EXPECT_EQ(s.size(), 2u);
}
