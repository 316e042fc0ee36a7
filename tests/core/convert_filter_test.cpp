// Filters: which rows each kind keeps for each operator and value text.
#include <gtest/gtest.h>

#include <stddef.h>

#include <vector>

#include "core/address.h"
#include "core/convert/array.h"
#include "core/convert/convertor.h"
#include "core/convert/device.h"
#include "core/convert/filter.h"
#include "core/convert/number.h"
#include "core/convert/suffix.h"
#include "core/convert/text.h"
#include "core/enum.h"
#include "core/member.h"

namespace {

using namespace filterOp;

// The field sits at offset 0, so a bare value in a vector can stand as a whole record. The same
// member is also handed to filters over strings, vectors and one-byte flags, whose rows are not
// four bytes wide.
member first() { return member(0, mbr_type_generic(4)); }

// The keep/drop answer of one test per record, as a string of 0 and 1.
template <class T>
std::string keeps(IFilter* f, unsigned op, char const* value, std::vector<T> const& records)
{
    // No test comes back when the filter refuses the operator or the value text. That is reported
    // as "null", so a table can tell a refusal from a test that was made and keeps no row, such as
    // "000".
    Reference<IFilterTest> t = f->createTest(op, value);
    if (!t)
        return "null";
    std::string out;
    // Each answer stands at its row's position: "010" means that only the second of three rows was
    // kept. The test gets a bare address, so T must have the layout the filter's member describes;
    // nothing checks this at compile time.
    for (auto const& r : records)
        out += t->matches(&r) ? '1' : '0';
    return out;
}

TEST(Filters, Operators)
{
    // Plain numbers are used on purpose here, since they pin the numbering itself: renumbering the
    // constants would break these lines even if the named constants still agreed among themselves.
    EXPECT_TRUE(isNegatedOperator(1));
    EXPECT_TRUE(isNegatedOperator(5));
    EXPECT_FALSE(isNegatedOperator(2));
    EXPECT_FALSE(isNegatedOperator(10));
    EXPECT_STREQ(filterOperatorName(9), ">=");
    Reference<IFilter> n = numberFilter(first(), 10, nullptr);
    // The operators come back in the core vector and are copied into a std::vector to compare.
    // Their order is checked as well as their presence.
    vector<unsigned> ops;
    n->getOperators(ops);
    EXPECT_EQ(std::vector<unsigned>(ops.begin(), ops.end()), (std::vector<unsigned> {2, 3, 6, 7, 8, 9}));
}

TEST(Filters, Numbers)
{
    // Empty text reads as 0 and keeps the first row. A suffix is multiplied in before the range
    // check: 4294968k is 4294968000 and 4295m is 4295000000, both above the 32-bit maximum
    // 4294967295, so both are refused. "Contains" is not among the operators this filter lists,
    // yet it yields a test that keeps nothing, not a refusal.
    std::vector<uint32_t> rows {0, 5000, 7};
    Reference<IFilter> n = numberFilter(first(), 10, nullptr);
    struct {
        unsigned op;
        char const* value;
        char const* keeps;
    } const cases[] = {
        {kIs, "", "100"},
        {kIs, "5k", "010"},
        {kLess, "7", "100"},
        {kGreaterOrEqual, "7", "011"},
        {kIs, "4294968k", "null"},
        {kIs, "4295m", "null"},
        {kIs, "12x", "null"},
        {kContains, "1", "000"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(keeps(n.get(), c.op, c.value, rows), c.keeps) << c.value;

    // The limits are those of a signed 32-bit number and are not symmetric: 2147483648 is one too
    // high and is refused, while -2147483648 is the lowest value and reads.
    std::vector<int32_t> signedRows {-5, 0, INT32_MIN};
    Reference<IFilter> i = integerFilter(first());
    EXPECT_EQ(keeps(i.get(), kIs, "2147483648", signedRows), "null");
    EXPECT_EQ(keeps(i.get(), kIs, "-2147483648", signedRows), "001");
    EXPECT_EQ(keeps(i.get(), kLess, "0", signedRows), "101");

    // 10G is 10000000000, which needs more than 32 bits. One suffix letter is the limit, so "10GB"
    // is refused, and unlike the 32-bit filter above, empty text is refused too instead of reading
    // as 0.
    std::vector<uint64_t> bigRows {10000000000ull, 1};
    Reference<IFilter> b = bigNumberFilter(first());
    EXPECT_EQ(keeps(b.get(), kIs, "10G", bigRows), "10");
    EXPECT_EQ(keeps(b.get(), kIs, "10GB", bigRows), "null");
    EXPECT_EQ(keeps(b.get(), kIs, "", bigRows), "null");

    // The scale 10 means that rows hold tenths: -0.5 is compared as -5. The whole part "-0" has no
    // sign of its own as an integer, which is why this value is worth a case.
    std::vector<int32_t> fixedRows {-5, 5};
    Reference<IFilter> fp = fixedPointFilter(first(), 10);
    EXPECT_EQ(keeps(fp.get(), kIs, "-0.5", fixedRows), "10");  // the sign of -0.5 is kept

    // The clock is shared state, so it is reset and set before any age is asked for. An age is the
    // uptime less the stamp: 1000 - 990 is 10 seconds, under the typed minute, while 1000 - 100 is
    // 900 and is dropped.
    resetDeviceClock();
    setUptime(1000);
    std::vector<uint32_t> stamps {990, 100};
    Reference<IFilter> age = ageFilter(first());
    EXPECT_EQ(keeps(age.get(), kLess, "00:01:00", stamps), "10");
    // The second argument is the number of units in a second: "1.5" becomes 15 tenths, which keeps
    // the row equal to it and drops 25.
    Reference<IFilter> interval = intervalFilter(first(), 10);
    std::vector<uint32_t> tenths {15, 25};
    EXPECT_EQ(keeps(interval.get(), kLessOrEqual, "1.5", tenths), "10");
}

TEST(Filters, Ranges)
{
    // Both ends belong to the range, so 20 is contained in 10-20. "Is" with a single number looks
    // at the start of the range, which is why 10 matches and 20 does not. "In" yields a test that
    // keeps nothing.
    std::vector<NumberPair> rows {{10, 20}};
    Reference<IFilter> r = rangeFilter(first());
    struct {
        unsigned op;
        char const* value;
        char const* keeps;
    } const cases[] = {{kContains, "15", "1"}, {kContains, "20", "1"}, {kIs, "10", "1"}, {kIs, "20", "0"},
        {kLess, "21", "1"}, {kGreater, "9", "1"}, {kContainsNot, "21", "1"}, {kIn, "15", "0"}};
    for (auto const& c : cases)
        EXPECT_EQ(keeps(r.get(), c.op, c.value, rows), c.keeps) << c.op << c.value;
    // The pair stores unsigned numbers, so -5 is held as 4294967291. Only a signed comparison
    // finds -1 between that and 5.
    std::vector<NumberPair> signedRows {{uint32_t(-5), 5}};
    Reference<IFilter> s = integerRangeFilter(first());
    EXPECT_EQ(keeps(s.get(), kContains, "-1", signedRows), "1");
}

// A range column writes its value "1024-65535", and a filter takes it so:
// "is" wants both ends, "contains" the whole typed range, the orders put a
// row's range wholly below or above it. One number is the range from it to
// itself: the old cases above read as they did.
TEST(Filters, TypedRanges)
{
    // The rows tell the comparisons apart. "Less" wants the row's end below the typed start: for
    // 10-20 only 1-9 passes, since 10-10 touches 10. "Less or equal" compares the row's end with
    // the typed end, so 10-10 passes and 15-30 fails. "Greater or equal" compares the two starts.
    // A single 10 under "is" keeps 10-20 and 10-10, the rows starting there.
    std::vector<NumberPair> rows {{10, 20}, {1, 9}, {10, 10}, {15, 30}};
    Reference<IFilter> r = rangeFilter(first());
    // The second argument is the base for both ends: "a-14" is 10-20, and "f" is 15, held by 10-20
    // and 15-30.
    Reference<IFilter> hex = rangeFilter(first(), 16);
    // The third argument lets the ends carry suffixes. "1k-2k" must answer "0000" and not "null":
    // it reads as 1000-2000, and no row has that range.
    Reference<IFilter> suffixed = rangeFilter(first(), 10, true);
    struct {
        IFilter* filter;
        unsigned op;
        char const* value;
        char const* keeps;
    } const cases[] = {
        {r.get(), kIs, "10-20", "1000"},
        {r.get(), kIs, "10", "1010"},
        {r.get(), kContains, "12-18", "1000"},
        {r.get(), kContains, "15-20", "1001"},
        {r.get(), kContainsNot, "12-18", "0111"},
        {r.get(), kLess, "10-20", "0100"},
        {r.get(), kLessOrEqual, "10-20", "1110"},
        {r.get(), kGreater, "5-9", "1011"},
        {r.get(), kGreaterOrEqual, "10-20", "1011"},
        {r.get(), kIs, "20-10", "null"},
        {r.get(), kIs, "10-", "null"},
        {r.get(), kIs, "-10", "null"},
        {r.get(), kIs, "10--20", "null"},
        {r.get(), kIs, "10-4294967296", "null"},
        {hex.get(), kIs, "a-14", "1000"},
        {hex.get(), kContains, "f", "1001"},
        {suffixed.get(), kIs, "1k-2k", "0000"},
        {suffixed.get(), kIs, "10-20", "1000"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(keeps(c.filter, c.op, c.value, rows), c.keeps)
            << filterOperatorName(c.op) << " " << c.value;
}

// The short forms a column's cells use: whole days alone ("2d") for ages
// and intervals, a rate's unit by its first letter ("1.6M"), and the unit
// the header names after the number ("50%").
TEST(Filters, ShortFormsOfTheCells)
{
    Reference<IFilter> seconds = intervalFilter(first(), 1);
    Reference<IFilter> tenths = intervalFilter(first(), 10);
    // The unit letter is taken in either case and after a blank, and multiplies by powers of 1000:
    // 1.6M is 1600000, the same as 1600k. A second letter, as in "1.6Mb", is refused.
    Reference<IFilter> rate =
        shownUnitFilter(first(), false, ShownUnits::bitRate, bitRateConvertor(), nullptr);
    // The wrapper takes one trailing unit off the text before the inner filter reads it, and the
    // unit may be left out. "50%%" fails because a "%" is left over, and "%" alone because no
    // number remains.
    Reference<IFilter> load = postfixFilter(fixedPointFilter(first(), 100), string("%"));
    Reference<IFilter> name = postfixFilter(textFilter(first(), nullptr), string("%"));
    // Two days are 172800 seconds, with a row one second short beside it. The last row is 49710
    // days, the most whole days that fit in 32 bits: 49711 days would be 4295030400 and are
    // refused.
    std::vector<uint32_t> days {172800, 172799, 4294944000u};
    // In tenths the limit comes ten times sooner. 4972 days are 4295808000 tenths, too many for 32
    // bits, although the same days in seconds would fit.
    std::vector<uint32_t> tenthDays {1728000, 1727999};
    std::vector<uint32_t> rates {1599999, 1600000, 2500000};
    // Loads are hundredths, so 50 is compared as 5000: that row is kept at the boundary and 4999
    // is dropped. They are signed, unlike the other lists.
    std::vector<int32_t> loads {5000, 4999, 9050};
    struct {
        IFilter* filter;
        unsigned op;
        char const* value;
        char const* keeps;
        int rows;  // 0 days, 1 tenthDays, 2 rates, 3 loads
    } const cases[] = {
        {seconds.get(), kIs, "2d", "100", 0},
        {seconds.get(), kGreaterOrEqual, "2D", "101", 0},
        {seconds.get(), kIs, "49710d", "001", 0},
        {seconds.get(), kIs, "49711d", "null", 0},
        {seconds.get(), kIs, "2 d", "null", 0},
        {seconds.get(), kIs, "d", "null", 0},
        {seconds.get(), kIs, "2dd", "null", 0},
        {tenths.get(), kIs, "2d", "10", 1},
        {tenths.get(), kIs, "4972d", "null", 1},
        {rate.get(), kGreaterOrEqual, "1.6M", "011", 2},
        {rate.get(), kGreaterOrEqual, "1.6 m", "011", 2},
        {rate.get(), kLess, "1600k", "100", 2},
        {rate.get(), kIs, "2.5G", "000", 2},
        {rate.get(), kIs, "1.6X", "null", 2},
        {rate.get(), kIs, "1.6Mb", "null", 2},
        {load.get(), kGreaterOrEqual, "50%", "101", 3},
        {load.get(), kGreaterOrEqual, "50 %", "101", 3},
        {load.get(), kGreaterOrEqual, "50", "101", 3},
        {load.get(), kGreaterOrEqual, "%", "null", 3},
        {load.get(), kGreaterOrEqual, "50%%", "null", 3},
        {load.get(), kGreaterOrEqual, "50x", "null", 3},
    };
    // The lists do not share one element type and keeps is a template on it, so the table holds an
    // index and the call is picked here. A case with a wrong index would be tested against the
    // wrong rows.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(filterOperatorName(c.op)) + " " + c.value);
        std::string kept = c.rows == 0 ? keeps(c.filter, c.op, c.value, days)
            : c.rows == 1              ? keeps(c.filter, c.op, c.value, tenthDays)
            : c.rows == 2              ? keeps(c.filter, c.op, c.value, rates)
                                       : keeps(c.filter, c.op, c.value, loads);
        EXPECT_EQ(kept, c.keeps);
    }
    // A text column with a unit is tested on the text as typed.
    std::vector<string> texts {string("50%"), string("50")};
    // Had the unit been stripped here as it is for numbers, the value would be "50" and the answer
    // "01".
    EXPECT_EQ(keeps(name.get(), kIs, "50%", texts), "10");
}

// A value that does not read is told with what the column takes, the
// value and the name cut to what a line shows.
TEST(Filters, ARefusalSaysWhatTheColumnTakes)
{
    // Each filter brings its own hint about what it reads, and the wrappers pass on that of the
    // filter inside: the percent column speaks of a number, the array of ages of a time.
    Reference<IFilter> load = postfixFilter(fixedPointFilter(first(), 100), string("%"));
    Reference<IFilter> ports = rangeFilter(first());
    // A text filter has no hint to give, so the message falls back to a general wording. A null
    // filter must give the same wording and not be called.
    Reference<IFilter> text = textFilter(first(), nullptr);
    Reference<IFilter> list = arrayFilter(first(), arrayAccessor(0), ageFilter(first()));
    struct {
        char const* column;
        char const* value;
        IFilter* filter;
        char const* said;
    } const cases[] = {
        {"Load", "50x", load.get(), "\"50x\" is not read: Load takes a number such as 62.5"},
        {"Ports", "1-2-3", ports.get(),
            "\"1-2-3\" is not read: Ports takes a number or range such as 1024-65535"},
        {"Ages", "soon", list.get(),
            "\"soon\" is not read: Ages takes a time such as 90, 01:30:00, 2d or 2d 01:30:00"},
        {"Name", "x", text.get(), "\"x\" is not a value Name takes"},
        {"Name", "x", nullptr, "\"x\" is not a value Name takes"},
        {"A name longer than a line can show", "a value longer than a line can show", text.get(),
            "\"a value longer than a li...\" is not a value A name longer than a line can sh... takes"},
    };
    for (auto const& c : cases) {
        // The value is cut after 24 characters and the column name after 32, each followed by
        // three dots, so the two long texts in the table, of 35 and 34 characters, are both
        // shortened.
        string said = filterRefusalText(string(c.column), string(c.value), c.filter);
        EXPECT_EQ(std::string(said.c_str(), said.size()), c.said);
    }
}

// A value that reads past a bar's full scale is taken, and told how it
// reads: a row saved when the bar was filtered by its raw numbers.
TEST(Filters, AValuePastTheBarSaysHowItReads)
{
    // The third argument is the highest raw value, here 10000, shown as 100.00 at a scale of 100.
    // The typed 9100 becomes 910000 and lies above it. Only values strictly above the limit get a
    // note, so 100 gets none.
    Reference<IFilter> bar = postfixFilter(fixedPointFilter(first(), 100, 10000), string("%"));
    // Without a highest value there is nothing to compare with, so even 9100 gets no note.
    Reference<IFilter> open = fixedPointFilter(first(), 100);
    struct {
        IFilter* filter;
        char const* value;
        char const* said;
    } const cases[] = {
        {bar.get(), "9100", "\"9100\" reads as 9100.00, above the column's highest 100.00"},
        {bar.get(), "100.01", "\"100.01\" reads as 100.01, above the column's highest 100.00"},
        {bar.get(), "100", ""},
        {bar.get(), "91", ""},
        {bar.get(), "-5", ""},
        {bar.get(), "x", ""},
        {open.get(), "9100", ""},
    };
    for (auto const& c : cases) {
        // Empty text means that there is nothing to tell. Text that does not read, such as "x",
        // also gives an empty note; its message comes from filterRefusalText.
        string said = c.filter->readingNote(kGreaterOrEqual, string(c.value));
        EXPECT_EQ(std::string(said.c_str(), said.size()), c.said) << c.value;
    }
    // The note does not refuse the value: the test is still made and keeps neither row, since
    // 910000 is above both. A refusal would read "null" here.
    std::vector<int32_t> loads {9050, 10000};
    EXPECT_EQ(keeps(bar.get(), kGreaterOrEqual, "9100", loads), "00");
}

TEST(Filters, Texts)
{
    // Letter case is ignored, and empty text is contained in every row. Ordering operators get no
    // test at all from a text filter.
    std::vector<string> rows {"ether1", "wlan1"};
    Reference<IFilter> t = textFilter(first(), nullptr);
    EXPECT_EQ(keeps(t.get(), kContains, "ETH", rows), "10");
    EXPECT_EQ(keeps(t.get(), kIs, "Ether1", rows), "10");
    EXPECT_EQ(keeps(t.get(), kContains, "", rows), "11");
    EXPECT_EQ(keeps(t.get(), kIsNot, "wlan1", rows), "10");
    EXPECT_EQ(keeps(t.get(), kLess, "a", rows), "null");

    // A secret field is tested as it is shown.
    std::vector<string> secrets {"hunter2"};
    Reference<IFilter> secret = secretTextFilter(first());
    // Hiding is a global switch and must be turned off again below, or later tests would compare
    // against stars. While it is on, "hunter2" is seen as seven stars, so a search cannot find out
    // parts of the secret.
    setHidePasswords(true);
    EXPECT_EQ(keeps(secret.get(), kContains, "hunt", secrets), "0");
    EXPECT_EQ(keeps(secret.get(), kIs, "*******", secrets), "1");
    setHidePasswords(false);
    EXPECT_EQ(keeps(secret.get(), kContains, "hunt", secrets), "1");

    static MapEntry const names[] = {{1, "ether1"}, {2, "wlan1"}, {0, nullptr}};
    Reference<IEnum> e = createEnum(names);
    // The id 9 has no name in the enumeration. It therefore fails "is" and passes "is not".
    std::vector<uint32_t> ids {1, 9};
    Reference<IFilter> v = valueTextFilter(first(), e);
    EXPECT_EQ(keeps(v.get(), kIs, "ether1", ids), "10");
    EXPECT_EQ(keeps(v.get(), kIsNot, "ether1", ids), "01");

    // The bit number is the id: 1u << 2 stands for id 2, "wlan1". The name must match an
    // enumeration entry with its letter case, so "WLAN1" is refused here although the text filters
    // would take it.
    std::vector<uint32_t> sets {1u << 2, 1u << 1};
    Reference<IFilter> set = setFilter(first(), e);
    EXPECT_EQ(keeps(set.get(), kContains, "wlan1", sets), "10");
    EXPECT_EQ(keeps(set.get(), kContainsNot, "wlan1", sets), "01");
    EXPECT_EQ(keeps(set.get(), kContains, "WLAN1", sets), "null");

    std::vector<uint8_t> flags {1, 0};
    Reference<IFilter> yes = boolFilter(first(), false);
    EXPECT_EQ(keeps(yes.get(), kIs, "YES", flags), "10");
    // The second argument swaps the answers, so the row holding 0 now counts as yes.
    Reference<IFilter> inverted = boolFilter(first(), true);
    EXPECT_EQ(keeps(inverted.get(), kIs, "yes", flags), "01");
    std::vector<uint32_t> words {42, 1};
    // A row counts as yes when it equals 42. The words are matched with their letter case here, so
    // "YES" is refused, where boolFilter takes it.
    Reference<IFilter> equals = equalsValueFilter(first(), 42);
    EXPECT_EQ(keeps(equals.get(), kIs, "YES", words), "null");
    EXPECT_EQ(keeps(equals.get(), kIs, "no", words), "01");
}

// The text tests fold letter case while they compare: each must keep the
// rows that a lower-cased copy of the shown text searched with std::string
// keeps. Bytes beyond ASCII are not folded. The convertor's text is made per
// row into one block: a long text before a short one must not leave a tail.
TEST(Filters, TextsAgreeWithAFoldedCopy)
{
    // The two bytes C3 89 and C3 A9 are the upper and lower case of one accented letter in UTF-8.
    // Looking for the second must find nothing, which shows that only ASCII letters are folded.
    // The long text stands last here, so the rows alone do not put it before a short one; the next
    // pass over the rows does.
    std::vector<std::string> const texts {
        "Ether1", "ETHER10", "wlan1", "", "aaab", "\xC3\x89th-Eth", "x", "a longer text than any value"};
    std::vector<std::string> const values {"eth", "ETHER1", "aab", "ab", "\xC3\x89", "\xC3\xA9", "ether10x",
        "x", "a longer text than any value"};
    auto lower = [](std::string t) {
        for (char& c : t)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return t;
    };
    std::vector<string> rows;
    for (std::string const& t : texts)
        rows.push_back(string(t.c_str()));
    // The same texts shown by a convertor over a number: the text of row i.
    struct Shown : IConvertor {
        // A plain pointer with no initial value: it must be set before toString runs, and the list
        // it points to must outlive the filters.
        std::vector<std::string> const* texts;
        string toString(void const* v) override
        {
            return string((*texts)[*static_cast<uint32_t const*>(v)].c_str());
        }
        // The rest only completes the interface. The comparison under test rests on the text from
        // toString.
        void fromString(void*, string const&) override {}
        bool isValid(string const&) override { return true; }
        bool isSet(void const*) override { return true; }
        void clear(void*) override {}
        string getDescription() override { return string(); }
        bool less(void const*, void const*) override { return false; }
    };
    Reference<Shown> shown = new Shown;
    shown->texts = &texts;
    std::vector<uint32_t> indexes;
    for (uint32_t i = 0; i < texts.size(); ++i)
        indexes.push_back(i);
    // One filter reads the string in the record, the other makes it through the convertor. Both
    // must give the same answer for the same row number.
    Reference<IFilter> byMember = textFilter(first(), nullptr);
    Reference<IFilter> byConvertor = rawFilter(first(), shown.get(), nullptr);
    for (unsigned op : {kContains, kContainsNot, kIs, kIsNot})
        for (std::string const& value : values) {
            std::string want;
            for (std::string const& t : texts) {
                std::string l = lower(t), v = lower(value);
                // Relies on the two "contains" operators being numbered below the two "is"
                // operators: up to kContainsNot a substring search decides, above it whole
                // equality.
                bool hit = op <= kContainsNot ? l.find(v) != std::string::npos : l == v;
                // A negated operator flips the hit. For "eth" against "wlan1" the search finds
                // nothing, so "contains" gives 0 and "contains not" gives 1.
                want += hit != isNegatedOperator(op) ? '1' : '0';
            }
            SCOPED_TRACE(std::to_string(op) + " " + value);
            EXPECT_EQ(keeps(byMember.get(), op, value.c_str(), rows), want);
            EXPECT_EQ(keeps(byConvertor.get(), op, value.c_str(), indexes), want);
        }
}

TEST(Filters, ArraysAndComposites)
{
    Reference<IFilter> a = arrayFilter(first(), arrayAccessor(0), numberFilter(first(), 10, nullptr));
    vector<unsigned> ops;
    a->getOperators(ops);
    EXPECT_EQ(std::vector<unsigned>(ops.begin(), ops.end()), (std::vector<unsigned> {0, 1, 6, 7, 8, 9}));
    // The row {4, 2} separates "every" from "some": 4 is above 3 but 2 is not, so it is dropped.
    // The empty row contains nothing and so passes "contains not", though it fails the ordering
    // test.
    std::vector<vector<uint32_t>> rows {{1, 5, 9}, {}, {1, 9}, {4, 5}, {4, 2}};
    EXPECT_EQ(keeps(a.get(), kContains, "5", rows), "10010");
    EXPECT_EQ(keeps(a.get(), kContainsNot, "5", rows), "01101");
    EXPECT_EQ(keeps(a.get(), kGreater, "3", rows), "00010");  // every element, and an empty array fails

    // The byte is followed by three bytes of padding, which puts the value at offset 4, where the
    // member below reads it. Changing the fields means changing that offset too.
    struct Optional {
        uint8_t present;
        uint32_t value;
    };
    Reference<IFilter> o = optionalFilter(first(), numberFilter(member(4, mbr_type_generic(4)), 10, nullptr));
    // Both rows hold 5, so only the flag can tell them apart: an absent value fails "is" and
    // passes "is not".
    std::vector<Optional> opt {{1, 5}, {0, 5}};
    EXPECT_EQ(keeps(o.get(), kIs, "5", opt), "10");
    EXPECT_EQ(keeps(o.get(), kIsNot, "5", opt), "01");

    // The three lists run in parallel: the entries at one index describe the same member, so they
    // must be filled in the same order and to the same length.
    vector<member> members;
    members.push_back(member(0, mbr_type_generic(4)));
    vector<Reference<IConvertor>> convertors;
    convertors.push_back(numberConvertor(10, 0, UINT32_MAX, 0, 0));
    vector<Reference<IFilter>> filters;
    filters.push_back(integerFilter(first()));
    Reference<IFilter> any = anyMemberFilter(members, convertors, filters);
    std::vector<uint32_t> values {0, 3};
    EXPECT_EQ(keeps(any.get(), kIs, "x", values), "null");
    EXPECT_EQ(keeps(any.get(), kIs, "3", values), "01");
}

TEST(Filters, Addresses)
{
    // EXPECT_TRUE is needed here because ASSERT_TRUE returns without a value and does not compile
    // in a function that returns one.
    auto ip = [](char const* t) {
        uint32_t v = 0;
        EXPECT_TRUE(parseIPv4(t, v));
        return v;
    };
    std::vector<uint32_t> hosts {ip("10.1.2.3"), ip("11.0.0.1"), ip("10.0.0.9"), ip("10.0.0.1")};
    Reference<IFilter> a = ipAddressFilter(first());
    EXPECT_EQ(keeps(a.get(), kIn, "10.0.0.0/8", hosts), "1011");
    EXPECT_EQ(keeps(a.get(), kNotIn, "10.0.0.0/8", hosts), "0100");
    EXPECT_EQ(keeps(a.get(), kIn, "10.0.0.5-10.0.0.9", hosts), "0010");
    EXPECT_EQ(keeps(a.get(), kIn, "10.1", hosts), "0001");

    Reference<IFilter> p = ipPrefixFilter(first());
    std::vector<NumberPair> nets {{ip("10.1.0.0"), ip("255.255.0.0")}, {ip("10.0.0.0"), ip("255.0.0.0")}};
    EXPECT_EQ(keeps(p.get(), kIn, "10.0.0.1/8", nets), "null");
    EXPECT_EQ(keeps(p.get(), kIn, "10.0.0.0/8", nets), "11");
    EXPECT_EQ(keeps(p.get(), kIs, "10.0.0.0/8", nets), "01");
    EXPECT_EQ(keeps(p.get(), kContains, "10.1.0.0/16", nets), "11");

    Reference<IFilter> r = ipRangeFilter(first());
    std::vector<NumberPair> ranges {{ip("10.0.0.5"), ip("10.0.0.9")}, {ip("10.0.0.250"), ip("10.0.1.3")}};
    EXPECT_EQ(keeps(r.get(), kIn, "10.0.0.0/24", ranges), "10");

    Reference<IFilter> mac = macAddressFilter(first());
    // The five-byte row is no address and fails both "in" and "not in". The empty row does take
    // part: it lies outside 00:0C and passes "not in".
    std::vector<vector<unsigned char>> macs {
        {0x00, 0x0C, 1, 2, 3, 4}, {0x00, 0x0D, 1, 2, 3, 4}, {0, 0x0C, 1, 2, 3}, {}};
    EXPECT_EQ(keeps(mac.get(), kIn, "00:0C", macs), "1000");
    EXPECT_EQ(keeps(mac.get(), kNotIn, "00:0C", macs), "0101");
    // No bytes begin every six-byte address.
    EXPECT_EQ(keeps(mac.get(), kIn, "", macs), "1101");
    EXPECT_EQ(keeps(mac.get(), kNotIn, "", macs), "0000");

    Reference<IFilter> v6 = ipv6PrefixFilter(first());
    IPv6Prefix inside {}, outside {};
    ASSERT_TRUE(inside.parse("2001:db8:1::/48"));
    ASSERT_TRUE(outside.parse("2001:db9::/32"));
    std::vector<IPv6Prefix> prefixes {inside, outside};
    EXPECT_EQ(keeps(v6.get(), kIn, "2001:db8::/32", prefixes), "10");
    EXPECT_EQ(keeps(v6.get(), kIs, "2001:db8:1::/48", prefixes), "10");
}

TEST(Filters, AddressWithSuffix)
{
    static MapEntry const interfaces[] = {{3, "ether1"}, {4, "ether2"}, {0, nullptr}};
    Reference<IEnum> ifs = createEnum(interfaces);
    using namespace addressFlags;
    Reference<IFilter> f =
        addressFilter(first(), addressConvertor(kIPv4 | kPrefix | kInterface, ifs, nullptr), ifs, nullptr);
    std::vector<AddressSuffix> rows(3);
    char const* texts[] = {"10.0.0.1/32%ether1", "192.168.0.1/32%ether1", "10.0.0.2/32%ether2"};
    Reference<IConvertor> reader = addressConvertor(kIPv4 | kPrefix | kInterface, ifs, nullptr);
    for (int i = 0; i < 3; ++i) {
        // The record is cleared before the text is stored into it, so that no part is left without
        // a value.
        rows[i].clear();
        reader->fromString(&rows[i], texts[i]);
    }
    // An interface name alone has only the interface check.
    EXPECT_EQ(keeps(f.get(), kIn, "ether1", rows), "110");
    EXPECT_EQ(keeps(f.get(), kIn, "10.0.0.0/8", rows), "101");
    EXPECT_EQ(keeps(f.get(), kIn, "10.0.0.0/8%ether1", rows), "100");
    // "Not in" is not the opposite of the line above. The second row matches the interface only
    // and the third the network only, and a match of either half is enough to drop a row.
    EXPECT_EQ(keeps(f.get(), kNotIn, "10.0.0.0/8%ether1", rows), "000");
    EXPECT_EQ(keeps(f.get(), kIn, "10.0.0.1/8", rows), "null");  // host bits set
    // The names offered for the value carry the "%" that sets an interface apart from an address
    // in the column's text.
    IEnum* names = f->getValueEnum();
    ASSERT_NE(names, nullptr);
    string name;
    EXPECT_TRUE(names->lookup(3, &name));
    EXPECT_EQ(name, "%ether1");
}

}  // namespace
