/*
 * Checks the tables that describe a driver's entries and the host's words in two interface
 * editions. The first tests establish that each edition's word numbers are complete and distinct
 * and that edition 1 is edition 2 with four words left out. The others cover signatures, lookup by
 * name, the host words that follow the entries, and agreement between parameter names and kinds.
 * The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "DriverEntries.h"

using namespace hoststandin;

TEST(DriverEntries, TableCoversEachEditionsWordsOnce) {
    const auto& entries = AllEntries();
    // An entry's enum value must equal its position, so a new entry has to go in the same place in
    // both.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(static_cast<size_t>(entries[i].entry), i) << entries[i].name;
    for (int edition : {1, 2}) {
        std::set<uint32_t> words;
        for (const EntryInfo& e : entries) {
            const uint32_t w = e.Word(edition);
            if (w == kNoWord) continue;
            EXPECT_LT(w, DriverWordCount(edition)) << e.name;
            EXPECT_TRUE(words.insert(w).second) << e.name << " repeats word " << w;
            // Compares addresses: the lookup must return the table's own element, not an equal
            // copy.
            EXPECT_EQ(EntryAtWord(w, edition), &e);
        }
        // Distinct words, all below the count and as many as the count, leave no gaps.
        EXPECT_EQ(words.size(), DriverWordCount(edition)) << edition;
    }
    EXPECT_EQ(DriverWordCount(2), 53u);
    EXPECT_EQ(DriverWordCount(1), 49u);
}

TEST(DriverEntries, EditionOneLacksTheFourInsertedWords) {
    std::set<std::string> missing;
    for (const EntryInfo& e : AllEntries()) {
        if (e.wordE1 == kNoWord) missing.insert(e.name);
    }
    EXPECT_EQ(missing, (std::set<std::string>{"DrvParseNumber", "DrvGetSymbolAddress", "DrvFreeItem",
                                              "DrvNotifyDbgInfo"}));
    // Edition 1's 31-41 are edition 2's 33-41 and 43-44, its 42-48 edition 2's 45-51.
    EXPECT_EQ(InfoOf(Entry::GetSymbolName).wordE1, 31u);
    // Edition 1 lacks words 31 and 32, a shift of 2, then word 42, making it 3 from here on: 43 -
    // 3 = 40 and 51 - 3 = 48.
    EXPECT_EQ(InfoOf(Entry::GetLocals).wordE1, 40u);
    EXPECT_EQ(InfoOf(Entry::IsFunctionChanged).wordE1, 41u);
    EXPECT_EQ(InfoOf(Entry::FormatValue).wordE1, 42u);
    EXPECT_EQ(InfoOf(Entry::One51).wordE1, 48u);
}

TEST(DriverEntries, SignaturesDifferWhereTheEditionsDo) {
    for (const EntryInfo& e : AllEntries()) {
        const bool differs = e.signatureE1 != e.signatureE2;
        const bool expected = e.entry == Entry::ExitDebug || e.entry == Entry::GetVariable ||
                              e.entry == Entry::GetLocals || e.entry == Entry::ChangeBreakpoint;
        EXPECT_EQ(differs, expected) << e.name;
    }
    EXPECT_EQ(InfoOf(Entry::ExitDebug).signatureE1, Signature::Void);
    EXPECT_EQ(InfoOf(Entry::GetLocals).signatureE1, Signature::Int);
}

TEST(DriverEntries, FoundByNameWithOrWithoutPrefix) {
    EXPECT_EQ(FindEntry("DrvRun")->entry, Entry::Run);
    EXPECT_EQ(FindEntry("run")->entry, Entry::Run);
    EXPECT_EQ(FindEntry("PARSENUMBER")->entry, Entry::ParseNumber);
    EXPECT_EQ(FindEntry("four35")->entry, Entry::Four35);
    // The prefix alone, an empty name and a name with extra letters must all find nothing.
    EXPECT_EQ(FindEntry("Drv"), nullptr);
    EXPECT_EQ(FindEntry(""), nullptr);
    EXPECT_EQ(FindEntry("DrvRunx"), nullptr);
}

TEST(DriverEntries, HostWordsAreEditionTwosLessFour) {
    ASSERT_EQ(AllHostWords().size(), 6u);
    for (const HostWordInfo& h : AllHostWords()) {
        // All four omitted words come before the host words, so the shift is the full 4: edition
        // 2's 54 is edition 1's 50.
        EXPECT_EQ(h.wordE1 + 4, h.wordE2) << h.name;
        EXPECT_EQ(HostWordAt(h.wordE2, 2), &h);
        EXPECT_EQ(HostWordAt(h.wordE1, 1), &h);
    }
    EXPECT_EQ(AllHostWords().front().wordE2, 54u);
    EXPECT_EQ(HostWordAt(53, 2), nullptr);
}

TEST(DriverEntries, ParameterKindsMatchTheirNames) {
    for (const EntryInfo& e : AllEntries()) {
        for (int edition : {1, 2}) {
            const std::string kinds = ParameterKinds(e.SignatureIn(edition));
            const std::string names = ParameterNames(e, edition);
            size_t words = names.empty() ? 0 : 1;
            // Names are separated by single spaces, so two spaces mean three parameters; an empty
            // string means none.
            for (char c : names) words += c == ' ';
            EXPECT_EQ(words, kinds.size()) << e.name << " edition " << edition << ": " << names;
        }
    }
}
