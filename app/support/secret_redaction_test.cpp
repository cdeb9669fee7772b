#include "app/support/secret_redaction.h"

#include <gtest/gtest.h>

namespace mivo::support {
namespace {

struct Case {
    const char* input;
    const char* expected;
};

class SecretRedactionTest : public ::testing::TestWithParam<Case> {};

TEST_P(SecretRedactionTest, ReplacesSecretsAndKeepsTheRest) {
    EXPECT_EQ(redactSecrets(QString::fromUtf8(GetParam().input)).toStdString(),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SecretRedactionTest,
    ::testing::Values(
        Case{"GET https://id.example.test/v1/accounts:signIn?key=AIzaSyA-1_b failed",
             "GET https://id.example.test/v1/accounts:signIn?key=[redacted] failed"},
        Case{"https://db.example.test/booths.json?print=silent&auth=eyJhbGci.x.y&x=1",
             "https://db.example.test/booths.json?print=silent&auth=[redacted]&x=1"},
        Case{"url=https://h.test/p?KEY=abc#frag", "url=https://h.test/p?KEY=[redacted]#frag"},
        Case{"https://st.test/o/a.jpg?alt=media&token=5f1e-22",
             "https://st.test/o/a.jpg?alt=media&token=[redacted]"},
        Case{"Authorization: Bearer eyJ0eXAi.eyJzdWIi.c2lnbg== rejected",
             "Authorization: Bearer [redacted] rejected"},
        Case{"header bearer abc.def", "header bearer [redacted]"},
        Case{"https://pub123@errors.example.test/42", "https://[redacted]@errors.example.test/42"},
        Case{"ftp://user:pw@host/file", "ftp://[redacted]@host/file"},
        Case{"\"https://h.test/?auth=s3cr3t\"", "\"https://h.test/?auth=[redacted]\""},
        // Names that only end in a secret's name, and texts without secrets, stay as they are.
        Case{"https://h.test/?monkey=banana&author=me", "https://h.test/?monkey=banana&author=me"},
        Case{"The key was not found; auth failed.", "The key was not found; auth failed."},
        Case{"mail me at booth@example.test", "mail me at booth@example.test"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace mivo::support
