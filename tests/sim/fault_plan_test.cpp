// The fault plan's text form: what it accepts, how it prints, what it rejects and why.
#include "sim/fault_plan.h"

#include <gtest/gtest.h>

#include <cctype>

namespace qrt::sim {
namespace {

using namespace std::chrono_literals;
using F = FaultPlan::ReplyFault;
using T = FaultPlan::Target;

// A test name from free text: letters and digits kept, everything else '_'.
std::string NameFrom(std::string_view text, std::size_t index) {
    std::string name;
    for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return (name.empty() ? "empty" : name) + "_" + std::to_string(index);
}

struct GoodText {
    const char* text;
    const char* canonical;  // ToString of the parsed plan
};

void PrintTo(const GoodText& t, std::ostream* os) { *os << '"' << t.text << '"'; }

class FaultPlanAccepts : public ::testing::TestWithParam<GoodText> {};

TEST_P(FaultPlanAccepts, ParsesPrintsAndParsesBackTheSame) {
    std::string error;
    const auto plan = FaultPlan::Parse(GetParam().text, &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_EQ(plan->ToString(), GetParam().canonical);
    const auto again = FaultPlan::Parse(plan->ToString(), &error);
    ASSERT_TRUE(again) << error;
    EXPECT_EQ(*again, *plan);
}

TEST_P(FaultPlanAccepts, EveryItemNameIsExplainedInTheHelp) {
    const std::string canonical = GetParam().canonical;
    std::size_t start = 0;
    while (start < canonical.size()) {
        const std::size_t end = std::min(canonical.find(',', start), canonical.size());
        std::string name = canonical.substr(start, end - start);
        name = name.substr(0, name.find(':'));
        const std::size_t dash = name.find('-');
        const bool replyRule = dash != std::string::npos && name != "appear-after" &&
                               name != "other-device" && name != "unplug-block" &&
                               name != "instant-chip" && name != "unplug-write";
        if (replyRule) {
            // FAULT-TARGET: both halves are listed.
            EXPECT_NE(FaultPlan::Help().find("  " + name.substr(0, dash) + " "), std::string::npos)
                << name;
            EXPECT_NE(FaultPlan::Help().find("  " + name.substr(dash + 1) + " "), std::string::npos)
                << name;
        } else {
            EXPECT_NE(FaultPlan::Help().find("  " + name), std::string::npos) << name;
        }
        start = end + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Items, FaultPlanAccepts,
    ::testing::Values(
        GoodText{"", ""}, GoodText{"   ", ""}, GoodText{"absent", "absent"},
        GoodText{"appear-after:250", "appear-after:250"}, GoodText{"other-device", "other-device"},
        GoodText{"silence", "silence"}, GoodText{"latency:2", "latency:2"},
        GoodText{"pieces:3", "pieces:3"}, GoodText{"pieces:3/1", "pieces:3"},
        GoodText{"pieces:3/7", "pieces:3/7"}, GoodText{"junk", "junk"},
        GoodText{"badcheck", "badcheck"}, GoodText{"unplug-block:10/300", "unplug-block:10/300"},
        GoodText{"instant-chip", "instant-chip"},
        GoodText{"instant-chip,junk", "junk,instant-chip"},
        GoodText{"noreply-block:0", "noreply-block:0"},
        GoodText{"noreply-vers:2", "noreply-vers:2"}, GoodText{"badsum-block:5", "badsum-block:5"},
        GoodText{"badsum-reply:3", "badsum-reply:3"}, GoodText{"badack-block:7", "badack-block:7"},
        GoodText{"badack-record:1", "badack-record:1"},
        GoodText{"overlong-reply:1", "overlong-reply:1"},
        GoodText{"noreply-check:1", "noreply-check:1"}, GoodText{"flood", "flood"},
        GoodText{"unplug-write:264/300", "unplug-write:264/300"},
        GoodText{"dup-record:1", "dup-record:1"}, GoodText{"late-check:1", "late-check:1"},
        // Spaces around items go; the printed order is fixed; rules may repeat.
        GoodText{" junk , latency:2 ", "latency:2,junk"},
        GoodText{"noreply-block:100,noreply-block:7,silence",
                 "silence,noreply-block:100,noreply-block:7"},
        GoodText{"unplug-block:1/5,unplug-block:9/0", "unplug-block:1/5,unplug-block:9/0"},
        // A description of any bytes, written as device strings are shown; a comma and a space
        // are escaped when printed, so the text reads back.
        GoodText{"description:Evil", "description:Evil"}, GoodText{"description:", "description:"},
        GoodText{"description:\\x1b]0;x\\x07\\xff", "description:\\x1b]0;x\\x07\\xff"},
        GoodText{"description:QRT USB Interface\\x2c ok\\x20",
                 "description:QRT\\x20USB\\x20Interface\\x2c\\x20ok\\x20"},
        GoodText{"description:a\\\\b,silence", "description:a\\\\b,silence"}),
    [](const auto& info) { return NameFrom(info.param.text, info.index); });

TEST(FaultPlan, FieldsSayWhatTheTextSays) {
    const auto plan = FaultPlan::Parse(
        "unplug-block:10/300,latency:2,pieces:4/3,noreply-vers:2,badsum-block:0,appear-after:9",
        nullptr);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->unplugs, (std::vector<FaultPlan::UnplugRule>{{10, 300ms}}));
    EXPECT_EQ(plan->latency, 2ms);
    EXPECT_EQ(plan->pieceSize, 4u);
    EXPECT_EQ(plan->pieceGap, 3ms);
    EXPECT_EQ(plan->appearAfter, 9ms);
    EXPECT_TRUE(plan->Has(F::NoReply, T::Vers, 2));
    EXPECT_FALSE(plan->Has(F::NoReply, T::Vers, 1));
    EXPECT_FALSE(plan->Has(F::NoReply, T::Block, 2));
    EXPECT_TRUE(plan->Has(F::BadChecksum, T::Block, 0));
    EXPECT_FALSE(plan->Healthy());
    const auto hostile =
        FaultPlan::Parse("flood,unplug-write:4/50,dup-vers:1,late-block:3", nullptr);
    ASSERT_TRUE(hostile);
    EXPECT_TRUE(hostile->flood);
    EXPECT_EQ(hostile->writeUnplugs, (std::vector<FaultPlan::WriteUnplugRule>{{4, 50ms}}));
    EXPECT_TRUE(hostile->Has(F::Duplicate, T::Vers, 1));
    EXPECT_TRUE(hostile->Has(F::Late, T::Block, 3));
    EXPECT_TRUE(FaultPlan::Parse("", nullptr)->Healthy());
    EXPECT_FALSE(plan->description.has_value());
    EXPECT_EQ(FaultPlan::Parse("description:Q\\x0d\\x0aok\\x2c\\\\", nullptr)->description,
              "Q\r\nok,\\");
    EXPECT_EQ(FaultPlan::Parse("description:", nullptr)->description, "");
}

struct BadText {
    const char* text;
    const char* mentioned;  // the error names this
};

void PrintTo(const BadText& t, std::ostream* os) { *os << '"' << t.text << '"'; }

class FaultPlanRejects : public ::testing::TestWithParam<BadText> {};

TEST_P(FaultPlanRejects, WithOneSentenceNamingTheItem) {
    std::string error;
    EXPECT_FALSE(FaultPlan::Parse(GetParam().text, &error));
    EXPECT_NE(error.find(GetParam().mentioned), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Without a place for the error the answer is the same.
    EXPECT_FALSE(FaultPlan::Parse(GetParam().text, nullptr));
}

INSTANTIATE_TEST_SUITE_P(
    Items, FaultPlanRejects,
    ::testing::Values(
        BadText{"bogus", "unknown fault item \"bogus\""}, BadText{"junk,Silence", "\"Silence\""},
        BadText{"noreply-foo:1", "unknown fault item \"noreply-foo:1\""},
        BadText{"lost-block:1", "unknown fault item"}, BadText{"instant-chip:1", "takes no value"},
        BadText{"latency", "needs a value (latency:MS)"},
        BadText{"noreply-block", "needs a value (noreply-block:K)"}, BadText{"latency:x", "\"x\""},
        BadText{"latency:-1", "\"-1\""}, BadText{"latency:2ms", "\"2ms\""},
        BadText{"latency:99999999999", "\"99999999999\""}, BadText{"junk:3", "takes no value"},
        BadText{"noreply-vers:0", "count from 1"}, BadText{"unplug-block:3", "unplug-block:K/MS"},
        BadText{"unplug-block:3/", "\"\""}, BadText{"pieces:0", "at least 1"},
        BadText{"latency:1,latency:2", "given twice"},
        BadText{"latency:0,latency:2", "given twice"}, BadText{"junk,junk", "given twice"},
        BadText{"noreply-block:1,,junk", "empty item"}, BadText{"junk,", "empty item"},
        BadText{"flood:1", "takes no value"}, BadText{"flood,flood", "given twice"},
        BadText{"unplug-write:3", "unplug-write:N/MS"},
        BadText{"unplug-write:0/10", "writes count from 1"},
        BadText{"dup-block", "needs a value (dup-block:K)"},
        BadText{"description", "needs a value (description:TEXT)"},
        BadText{"description:a\\q", "starts no escape"},
        BadText{"description:a,description:b", "given twice"},
        // The item is named as device strings are shown: no raw control byte in the sentence.
        BadText{"description:\x1b\\", "\"description:\\x1b\\\\\""}));

}  // namespace
}  // namespace qrt::sim
