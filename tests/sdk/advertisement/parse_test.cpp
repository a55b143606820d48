/*
 * Checks reading of the advertisement feed: parse_provider_xml keeps, in document order, only the
 * contexts whose enclosing group and target attributes match the given client, and
 * read_guarded_xml refuses documents that are malformed, oversized, too deep or carry a DOCTYPE.
 * The short f, g, t, c, e tags in most tests stand at the levels where the sample has feed, group,
 * target, context and ad, and the tests expect the same reading from them. The describe helper
 * flattens a result into one string, so whole outcomes compare at once.
 */
#include "advertisement/provider.hpp"
#include "feed/guarded_xml.hpp"

#include "feed_wait.hpp"
#include "support/test_names.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace larkspire::advertisement;

namespace {

struct client
{
    // Defaults pass every filter of the sample's first target, so each table row changes one field
    // of a client that gets all slots.
    std::string edition = "reelwrightbasic";
    std::string platform = "linux-64";
    std::string version = "1,1,0,25";
    std::string country = "GB";
    std::string language = "en";
};

details::context_list parse(const std::string& xml, const client& c = client())
{
    std::istringstream in(xml);
    details::context_list out;
    // The client's fields go in the order edition, platform, version, country, language.
    parse_provider_xml(out, in, c.edition, c.platform, c.version, c.country, c.language);
    return out;
}

// "slot:ad,ad|slot:..." in feed order.
std::string describe(const details::context_list& contexts)
{
    std::string s;
    for (const auto& c : contexts) {
        if (!s.empty())
            s += "|";
        // A slot with an empty id shows as a bare leading colon, and one with no ads ends at its
        // colon, as in "1:|2:".
        s += c->id + ":";
        for (std::size_t i = 0; i < c->rotations.size(); ++i)
            s += (i ? "," : "") + c->rotations[i]->id;
    }
    return s;
}

const char sample[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed ignored="yes">
  <group region="US, GB" locale="en,de">
    <target id="reelwrightbasic" min-version="1,0,0,0" max-version="1,9,0,0" os="linux-64">
      <context id="">
        <ad id="ad-a" rate="1"><url>http://ads.maker.test/a</url><text>Try A</text></ad>
        <ad id="ad-b" rate="3"><url>http://ads.maker.test/b</url><text>Grüße B</text></ad>
      </context>
    </target>
    <target os="windows-32">
      <context id=""><ad id="win" rate="5"><url>http://ads.maker.test/w</url><text>W</text></ad></context>
    </target>
  </group>
  <group>
    <target><context id="sidebar"><ad id="s1" rate="2"><url>http://x/</url><text>S</text></ad></context></target>
  </group>
</feed>)";

struct filter_case
{
    const char* name;
    client c;
    std::string expected;
};

void PrintTo(const filter_case& c, std::ostream* os)
{
    *os << c.name;
}

// Copies the default client and replaces only the field the member pointer names, so each row
// differs from the matching client in one place.
client with(std::string client::*field, std::string value)
{
    client c;
    c.*field = std::move(value);
    return c;
}

class FeedFilter : public ::testing::TestWithParam<filter_case>
{
};

TEST_P(FeedFilter, KeepsOnlySlotsMeantForThisClient)
{
    EXPECT_EQ(describe(parse(sample, GetParam().c)), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FeedFilter,
    ::testing::Values(
        filter_case{"matching client", client(), ":ad-a,ad-b|sidebar:s1"},
        filter_case{"other country", with(&client::country, "FR"), "sidebar:s1"},
        filter_case{"no country", with(&client::country, ""), ":ad-a,ad-b|sidebar:s1"},
        filter_case{"other language", with(&client::language, "fr"), "sidebar:s1"},
        filter_case{"other edition", with(&client::edition, "other"), "sidebar:s1"},
        filter_case{"windows", with(&client::platform, "windows-32"), ":win|sidebar:s1"},
        filter_case{"newer client", with(&client::version, "2,0,0,0"), "sidebar:s1"},
        filter_case{"dotted version", with(&client::version, "1.1.0.25"), ":ad-a,ad-b|sidebar:s1"}),
    testsupport::by_name());

TEST(FeedParse, ReadsEntryValuesUntrimmedAndDecoded)
{
    // Shows that attribute and element texts are entity-decoded, that text keeps its blanks, that
    // CDATA content arrives unparsed, and that an absent id or url reads as empty. Rates "+7" and
    // "007" both give 7, and "0" is a valid rate.
    const auto contexts = parse(R"(<f><g><t><c id="k">
        <e id="a&amp;b" rate="+7"><url>http://h/?x=1&amp;y=2</url><text>  two  words </text></e>
        <e rate="007"><text><![CDATA[<b>cdata</b>]]></text></e>
        <e rate="0"/>
        </c></t></g></f>)");
    ASSERT_EQ(contexts.size(), 1u);
    const auto& r = contexts[0]->rotations;
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]->id, "a&b");
    EXPECT_EQ(r[0]->rate, 7u);
    EXPECT_EQ(r[0]->url, "http://h/?x=1&y=2");
    EXPECT_EQ(r[0]->text, "  two  words ");
    EXPECT_EQ(r[1]->rate, 7u);
    EXPECT_EQ(r[1]->id, "");
    EXPECT_EQ(r[1]->url, "");
    EXPECT_EQ(r[1]->text, "<b>cdata</b>");
    EXPECT_EQ(r[2]->rate, 0u);
}

struct bad_rate_case
{
    const char* name;
    std::string attributes;
};

void PrintTo(const bad_rate_case& c, std::ostream* os)
{
    *os << c.attributes;
}

class BadRate : public ::testing::TestWithParam<bad_rate_case>
{
};

TEST_P(BadRate, FailsTheWholeFeed)
{
    // The first entry and the later group are both valid, so the throw shows that one bad rate
    // fails the whole feed rather than dropping just its entry.
    const std::string xml = "<f><g><t><c><e id='good' rate='1'/><e " + GetParam().attributes +
                            "/></c></t></g><g><t><c><e rate='1'/></c></t></g></f>";
    EXPECT_ANY_THROW(parse(xml));
}

// Rates are unsigned 32-bit decimals with an optional leading plus before the digits; blanks, a
// minus sign, a lone plus, a hex prefix and 4294967296, one past 2^32 - 1, are refused.
INSTANTIATE_TEST_SUITE_P(Table, BadRate,
                         ::testing::Values(bad_rate_case{"no_rate", "id='x'"},
                                           bad_rate_case{"empty", "rate=''"},
                                           bad_rate_case{"letters", "rate='abc'"},
                                           bad_rate_case{"leading_blank", "rate=' 5'"},
                                           bad_rate_case{"trailing_blank", "rate='5 '"},
                                           bad_rate_case{"above_32_bits", "rate='4294967296'"},
                                           bad_rate_case{"negative", "rate='-1'"},
                                           bad_rate_case{"sign_only", "rate='+'"},
                                           bad_rate_case{"hexadecimal", "rate='0x10'"}),
                         testsupport::by_name());

TEST(FeedParse, RateAtTheTopOfItsRangeIsAccepted)
{
    const auto contexts = parse("<f><g><t><c><e rate='4294967295'/></c></t></g></f>");
    ASSERT_EQ(contexts.size(), 1u);
    EXPECT_EQ(contexts[0]->rotations[0]->rate, 4294967295u);
}

// A comment must neither fail the feed nor make an empty slot that hides the real ones.
TEST(FeedParse, CommentsAndProcessingInstructionsLeaveNoTrace)
{
    const auto contexts = parse(R"(<!-- head --><f><!-- root -->
        <g><!-- group --><t><!-- target --><c id="">
        <!-- in a slot --><?pi data?><e id="a" rate="1"/></c></t></g></f>)");
    EXPECT_EQ(describe(contexts), ":a");
}

TEST(FeedParse, AttributelessGroupsAndTargetsPassAndDocumentOrderIsKept)
{
    // The group limited to region FR is dropped for this GB client; slots without ads are still
    // kept, and the rest stay in the order they appear.
    const auto contexts =
        parse("<f><g><t><c id='1'/><c id='2'/></t></g><g region='FR'><t><c id='x'/></t></g>"
              "<g><t os='linux-64'><c id='3'/></t></g></f>");
    EXPECT_EQ(describe(contexts), "1:|2:|3:");
}

TEST(FeedParse, NothingMatchingLoadsEmpty)
{
    // A feed where no group matches, or one with no groups at all, gives an empty list rather than
    // an error.
    EXPECT_TRUE(parse("<f><g region='FR'><t><c><e rate='1'/></c></t></g></f>").empty());
    EXPECT_TRUE(parse("<f/>").empty());
}

struct refused_case
{
    const char* name;
    std::string xml;
};

void PrintTo(const refused_case& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedDocument : public ::testing::TestWithParam<refused_case>
{
};

TEST_P(RefusedDocument, Throws)
{
    // Every row must throw feed_error specifically, not just any exception.
    EXPECT_THROW(larkspire::feed::read_guarded_xml(GetParam().xml), larkspire::feed::feed_error)
        << GetParam().name;
}

// Balanced nesting, depth levels deep; 32 is accepted and 33 refused, which pins the limit
// exactly.
std::string nested(std::size_t depth)
{
    std::string s;
    for (std::size_t i = 0; i < depth; ++i)
        s += "<a>";
    for (std::size_t i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}

// Each row is wrong in one way. The "over 1 MiB" body is well-formed apart from its size, and a
// DOCTYPE alone is refused, as the plain doctype row shows, so the entity row fails whatever its
// entities would expand to.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedDocument,
    ::testing::Values(
        refused_case{"empty", ""}, refused_case{"whitespace", "  \n "},
        refused_case{"plain text", "hello"}, refused_case{"doctype", "<!DOCTYPE f><f/>"},
        refused_case{"entity bomb", R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">
            <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]><f>&lol2;</f>)"},
        refused_case{"too deep", nested(33)}, refused_case{"depth bomb", nested(100000)},
        refused_case{"cut short", "<f><g><t>"}, refused_case{"cut in a tag", "<f><g id='x"},
        refused_case{"mismatched", "<f><g></f></g>"}, refused_case{"two roots", "<f/><g/>"},
        refused_case{"text after root", "<f/>tail"},
        refused_case{"nul byte", std::string("<f>\0</f>", 8)},
        refused_case{"over 1 MiB",
                     "<f>" + std::string(larkspire::feed::max_body_bytes, 'x') + "</f>"},
        refused_case{"bad attribute", "<f a=1/>"},
        // A quote opens a value only after '='; one in a name would hide the tags up to the
        // next quote from the depth limit.
        refused_case{"quote in an attribute name",
                     "<f><q x'y=\"z\"/>" + nested(40) + "<p u'v=\"w\"/></f>"},
        refused_case{"quote without a name", "<f><q \"z\"/></f>"}),
    testsupport::by_name());

TEST(GuardedXml, AcceptsThirtyTwoLevelsAndQuotedAngles)
{
    // Exactly the deepest nesting allowed.
    EXPECT_NO_THROW(larkspire::feed::read_guarded_xml(nested(32)));
    // Starts with the UTF-8 byte order mark; the quoted '>' and '/' in the first value and the '<'
    // in the second must not end the tag. The attribute is read back through the property tree's
    // <xmlattr> path.
    const auto tree = larkspire::feed::read_guarded_xml("\xEF\xBB\xBF<f a='x>/y' b=\"<\"/>");
    EXPECT_EQ(tree.get<std::string>("f.<xmlattr>.a"), "x>/y");
}

TEST(FeedParse, OversizedStreamIsRefusedBeforeParsing)
{
    // The body is valid XML at twice the size limit, so only the size check can make parse throw.
    const std::string body = "<f>" + std::string(2 * larkspire::feed::max_body_bytes, ' ') + "</f>";
    EXPECT_ANY_THROW(parse(body));
}

} // namespace
