/*
 * Pins the terminal dialect down with tables of texts: commands, replies, approved amounts,
 * prices, setup checks and line splitting. Table rows pair an input with an expected value or an
 * exact error text. errorOf turns a thrown FormatError into its text, so the wording of errors is
 * part of what is checked. Rewording a message or reordering the parser's checks therefore means
 * changing rows here.
 */
#include "app/design/errors.h"
#include "app/payments/qibixx_protocol.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

// Gives "no error" when nothing is thrown, so a call that wrongly succeeds shows up as a mismatch.
// Other exception types pass through and fail the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const design::FormatError& error) {
        return error.what();
    }
    return "no error";
}

// With the default scale and decimals the raw price equals the price: 5000 * 100 / 100 = 5000.
// Options 1 sets just the bit that validateForPayment asks for, so the default setup passes for
// prices from 1 to 65534.
QibixxSetup czechSetup(int scale = 1, int decimals = 2) {
    return QibixxSetup{3, "1203", scale, decimals, 30, 1, true};
}

TEST(QibixxCommandsTest, AreTextWithOneLineFeed) {
    EXPECT_EQ(qibixx::commandLine(qibixx::kStatus), "D,STATUS\n");
    EXPECT_EQ(qibixx::commandLine(qibixx::vendRequest(czechSetup().amount(5000), 1)),
              "D,REQ,50.00,1\n");
    EXPECT_EQ(qibixx::commandLine(qibixx::kVendFailure), "D,END,-1\n");
}

struct ReplyCase {
    const char* line;
    std::optional<QibixxMessage> message; // none with an empty error: not for the controller
    const char* error = "";
};

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.line;
}

// Sets the error flag as parse does: on for ERROR, off for ALREADY_ON, although that also comes
// from an ERR line.
QibixxMessage state(const char* name, std::optional<QibixxSetup> setup = std::nullopt) {
    QibixxMessage message;
    message.state = name;
    message.setup = std::move(setup);
    message.error = std::string(name) == "ERROR";
    return message;
}

QibixxMessage result(int value, std::optional<std::int64_t> amount) {
    QibixxMessage message = state("RESULT");
    message.result = value;
    message.amountMinor = amount;
    return message;
}

class QibixxReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(QibixxReplyTest, Parses) {
    const ReplyCase& c = GetParam();
    if (*c.error) {
        EXPECT_EQ(errorOf([&] { QibixxMessage::parse(c.line); }), c.error);
        return;
    }
    EXPECT_EQ(QibixxMessage::parse(c.line), c.message);
}

// Holds the padded "04CB" for the "4CB" in the rows below. Payments need another currency, so
// these rows also show that parsing does not judge it.
const QibixxSetup kSampleSetup{3, "04CB", 1, 2, 30, 1, true};

// Keywords match in either case and with blanks around them, but the text after ERR has to match
// exactly, so "Cashless" gives ERROR. The setup rows go wrong one value at a time: six values,
// five currency digits, 256 in a byte, a flag of 2. The extra field of CREDIT is accepted and
// leaves no trace in the message.
INSTANTIATE_TEST_SUITE_P(
    Lines, QibixxReplyTest,
    testing::Values(
        ReplyCase{"d,status,idle", state("IDLE")}, ReplyCase{" D , STATUS , Vend ", state("VEND")},
        ReplyCase{"X,STATUS,IDLE", std::nullopt}, ReplyCase{"", std::nullopt},
        ReplyCase{"D,ERR,\"cashless master is on\"", state("ALREADY_ON")},
        ReplyCase{"D,ERR,cashless master is on", state("ALREADY_ON")},
        ReplyCase{"D,ERR,cashless master is on,1", state("ERROR")},
        ReplyCase{"D,ERR", state("ERROR")},
        ReplyCase{"D,ERR,Cashless master is on", state("ERROR")},
        ReplyCase{"D,STATUS", std::nullopt, "Unrecognized payment terminal response."},
        ReplyCase{"D,HELLO,IDLE", std::nullopt, "Unrecognized payment terminal response."},
        ReplyCase{"D,STATUS,IDLE,#,3,4CB,1,2,30,1,1", state("IDLE", kSampleSetup)},
        ReplyCase{"D,STATUS,IDLE,#,3,4CB,1,2,30,1", std::nullopt,
                  "Terminal setup is incomplete; direct-vend capability is required."},
        ReplyCase{"D,STATUS,IDLE,#,3,4CBAB,1,2,30,1,1", std::nullopt,
                  "Invalid MDB currency encoding."},
        ReplyCase{"D,STATUS,IDLE,#,3,XYZ,1,2,30,1,1", std::nullopt,
                  "Invalid MDB currency encoding."},
        ReplyCase{"D,STATUS,IDLE,#,256,4CB,1,2,30,1,1", std::nullopt,
                  "Invalid terminal setup values."},
        ReplyCase{"D,STATUS,IDLE,#,3,4CB,1,2,30,1,2", std::nullopt,
                  "Invalid terminal setup values."},
        // Setup errors come before those of the state.
        ReplyCase{"D,STATUS,BOGUS,#,3,4CB,1,2,30,1", std::nullopt,
                  "Terminal setup is incomplete; direct-vend capability is required."},
        ReplyCase{"D,STATUS,RESULT,1,50.00", result(1, 5000)},
        ReplyCase{"D,STATUS,RESULT,-1", result(-1, std::nullopt)},
        ReplyCase{"D,STATUS,RESULT", std::nullopt, "Missing payment result."},
        ReplyCase{"D,STATUS,RESULT,1", std::nullopt, "Missing approved amount."},
        ReplyCase{"D,STATUS,RESULT,-1,50.00", std::nullopt, "Invalid declined result."},
        ReplyCase{"D,STATUS,RESULT,2", std::nullopt, "Unknown payment result."},
        ReplyCase{"D,STATUS,RESULT,1,50.505", std::nullopt,
                  "Approved payment has unsupported fractional units."},
        ReplyCase{"D,STATUS,PAID", std::nullopt, "Unknown payment terminal state."},
        ReplyCase{"D,STATUS,VEND,1", std::nullopt, "Invalid payment terminal state data."},
        ReplyCase{"D,STATUS,CREDIT,1", state("CREDIT")},
        ReplyCase{"D,STATUS,INIT,1,2", std::nullopt, "Invalid payment terminal state data."}));

// The default error is the one for a wrong shape; a row names its own text only when another check
// refuses it. -1 can mark refusal because no accepted amount is negative.
struct AmountCase {
    const char* text;
    std::int64_t minor; // -1: refused
    const char* error = "Invalid approved payment amount.";
};

class PaymentAmountTest : public testing::TestWithParam<AmountCase> {};

TEST_P(PaymentAmountTest, Reads) {
    if (GetParam().minor >= 0) {
        EXPECT_EQ(parsePaymentAmountMinor(GetParam().text), GetParam().minor);
    } else {
        EXPECT_EQ(errorOf([] { parsePaymentAmountMinor(GetParam().text); }), GetParam().error);
    }
}

// 999999999.99 is the largest accepted amount: 999999999 * 100 + 99 = 99999999999, and a tenth
// whole digit is refused. "5.1234567" has seven decimals and fails the shape test before its extra
// digits are examined.
INSTANTIATE_TEST_SUITE_P(
    Texts, PaymentAmountTest,
    testing::Values(AmountCase{"50", 5000}, AmountCase{"50.5", 5050}, AmountCase{"50.500000", 5050},
                    AmountCase{"0.05", 5}, AmountCase{"999999999.99", 99999999999},
                    AmountCase{"50.505", -1, "Approved payment has unsupported fractional units."},
                    AmountCase{"1234567890", -1}, AmountCase{"50.", -1}, AmountCase{".5", -1},
                    AmountCase{"-5", -1}, AmountCase{"+5", -1}, AmountCase{" 5", -1},
                    AmountCase{"5.1234567", -1}, AmountCase{"", -1}));

struct PriceCase {
    int scale;
    int decimals;
    std::int64_t priceMinor;
    std::int64_t raw; // -1: refused with error
    const char* error = "";
};

class QibixxPriceTest : public testing::TestWithParam<PriceCase> {};

TEST_P(QibixxPriceTest, ConvertsExactlyOrRefuses) {
    const QibixxSetup setup = czechSetup(GetParam().scale, GetParam().decimals);
    if (GetParam().raw >= 0) {
        EXPECT_EQ(setup.rawPrice(GetParam().priceMinor), GetParam().raw);
    } else {
        EXPECT_EQ(errorOf([&] { setup.rawPrice(GetParam().priceMinor); }), GetParam().error);
    }
}

constexpr char kInexact[] = "Price cannot be represented exactly by this terminal.";
constexpr char kTooHigh[] = "Price exceeds this terminal's MDB amount limit.";

// Scale 5 without decimals makes the divisor 500, so 5000 gives 10 and 5200 leaves 200. A price of
// 0 divides evenly but is refused under the same text as an inexact one. The price
// 9'000'000'000'000 grows to 9e18, divides to 9e16 and ends at the limit check.
INSTANTIATE_TEST_SUITE_P(
    Prices, QibixxPriceTest,
    testing::Values(PriceCase{1, 2, 5000, 5000}, PriceCase{1, 0, 5000, 50},
                    PriceCase{1, 0, 5050, -1, kInexact}, PriceCase{5, 0, 5200, -1, kInexact},
                    PriceCase{5, 0, 5000, 10}, PriceCase{1, 2, 65534, 65534},
                    PriceCase{1, 2, 65535, -1, kTooHigh}, PriceCase{1, 2, 0, -1, kInexact},
                    PriceCase{1, 6, 9'000'000'000'000, -1, kTooHigh},
                    PriceCase{0, 2, 5000, -1, "Invalid terminal monetary scale."},
                    PriceCase{1, 7, 5000, -1, "Invalid terminal monetary scale."}));

TEST(QibixxSetupTest, AmountTexts) {
    EXPECT_EQ(czechSetup().amount(5000), "50.00");
    EXPECT_EQ(czechSetup().amount(1005), "10.05");
    EXPECT_EQ(czechSetup().amount(5), "0.05");
    // "50.50" could be written, yet with no decimals 5050 leaves a remainder of 50, and amount
    // refuses what rawPrice refuses.
    EXPECT_EQ(errorOf([] { czechSetup(1, 0).amount(5050); }), kInexact);
}

TEST(QibixxSetupTest, ValidationNamesTheFirstProblem) {
    struct Case {
        QibixxSetup setup;
        const char* error;
    };
    // The price is 5050 throughout, exact with two decimals and inexact with none, so the kInexact
    // row fails on its decimals alone. Options 16 also lacks the lowest bit, but the range check
    // comes earlier and decides the text.
    const Case cases[] = {
        {{0, "1203", 1, 2, 30, 1, true}, "Terminal monetary setup is unsupported or incomplete."},
        {{3, "1203", 1, 2, 30, 16, true}, "Terminal monetary setup is unsupported or incomplete."},
        {{3, "04CB", 1, 2, 30, 1, true},
         "Terminal must be provisioned for CZK (MDB currency 1203)."},
        {{3, "1203", 1, 2, 30, 1, false}, "Terminal does not support selection-first payments."},
        {{3, "1203", 1, 2, 30, 2, true},
         "Terminal must support restoring funds when photo delivery fails."},
        {{3, "1203", 1, 0, 30, 1, true}, kInexact},
        {{3, "1203", 1, 2, 30, 1, true}, "no error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { c.setup.validateForPayment(5050); }), c.error) << c.error;
    }
}

TEST(QibixxLineDecoderTest, SplitsLinesAcrossChunks) {
    QibixxLineDecoder decoder;
    // The carriage return completes the line, and the line feed after it meets an empty buffer and
    // adds nothing.
    EXPECT_EQ(decoder.add("D,STATUS,IDLE\r\nD,STA"), (std::vector<std::string>{"D,STATUS,IDLE"}));
    EXPECT_EQ(decoder.buffer(), "D,STA");
    EXPECT_EQ(decoder.add("TUS,VEND\n\r\n"), (std::vector<std::string>{"D,STATUS,VEND"}));
    EXPECT_TRUE(decoder.buffer().empty());
}

TEST(QibixxLineDecoderTest, EveryChunkSplitOfAReplyGivesTheSameLines) {
    const std::string reply = "D,STATUS,VEND\r\nD,STATUS,RESULT,1,50.00\r\nD,STATUS,IDLE\n";
    const std::vector<std::string> expected{"D,STATUS,VEND", "D,STATUS,RESULT,1,50.00",
                                            "D,STATUS,IDLE"};
    // The two cut positions run over all ordered pairs, ends included, so chunks can be empty and
    // a cut can fall between carriage return and line feed.
    for (std::size_t first = 0; first <= reply.size(); ++first) {
        for (std::size_t second = first; second <= reply.size(); ++second) {
            QibixxLineDecoder decoder;
            std::vector<std::string> lines;
            for (const std::string_view chunk :
                 {std::string_view(reply).substr(0, first),
                  std::string_view(reply).substr(first, second - first),
                  std::string_view(reply).substr(second)}) {
                for (std::string& line : decoder.add(chunk)) {
                    lines.push_back(std::move(line));
                }
            }
            ASSERT_EQ(lines, expected) << first << "/" << second;
        }
    }
}

TEST(QibixxLineDecoderTest, ABadByteFailsTheChunkAndLosesItsLines) {
    QibixxLineDecoder decoder;
    // The explicit length 18 keeps the zero byte and the X; without it the text would end at the
    // zero. The finished IDLE line is lost because the exception replaces the return value.
    EXPECT_EQ(errorOf([&] { decoder.add(std::string("D,STATUS,IDLE\nD,\0X", 18)); }),
              "Invalid payment terminal response.");
    EXPECT_TRUE(decoder.buffer().empty());
    EXPECT_EQ(errorOf([&] { decoder.add("\xC3\xA9\n"); }), "Invalid payment terminal response.");
    // Exactly one line, so nothing of the failed chunks was left in the buffer.
    EXPECT_EQ(decoder.add("D,STATUS,IDLE\n").size(), 1u);
}

TEST(QibixxLineDecoderTest, ALineMayHoldAtMost1024Bytes) {
    QibixxLineDecoder decoder;
    EXPECT_EQ(decoder.add(std::string(1024, 'A') + "\n"),
              (std::vector<std::string>{std::string(1024, 'A')}));
    // No line end is needed for the failure: the 1025th byte throws as it arrives, which bounds
    // the buffer for endless input.
    EXPECT_EQ(errorOf([&] { decoder.add(std::string(1025, 'A')); }),
              "Invalid payment terminal response.");
    EXPECT_TRUE(decoder.buffer().empty());
}

} // namespace
} // namespace mivo::payments
