#pragma once
// Secrets of digits that data from outside (a model's extracted data, a cloud
// run's record) writes as JSON numbers, each as written and as it is to be
// stored: a number whose text holds a secret becomes the mask's string, however
// long the number and in whatever form; one holding none is stored as the
// parser reads it, beside them in every case (`kOrdinaryNumber`).

#include <string>
#include <vector>

namespace test_support {

struct SecretNumberCase {
    const char* name;
    std::string secret;
    std::string written;  // JSON text
    std::string stored;   // JSON text
};

// More digits than a double keeps, holding no secret: stored as the parser reads it.
inline constexpr const char* kOrdinaryNumber = "314159265358979323846264";
inline constexpr const char* kOrdinaryNumberStored = "3.141592653589793e+23";

inline const std::vector<SecretNumberCase>& secret_number_cases() {
    static const std::vector<SecretNumberCase> cases{
        {"19 digits", "9876543210987654321", "9876543210987654321", R"("[secure text, 19 chars]")"},
        {"20 digits a 64-bit integer holds", "12345678901234567890", "12345678901234567890",
         R"("[secure text, 20 chars]")"},
        {"20 digits past a 64-bit integer", "98765432109876543210", "98765432109876543210",
         R"("[secure text, 20 chars]")"},
        {"25 digits", "1234567890123456789012345", "1234567890123456789012345", R"("[secure text, 25 chars]")"},
        {"40 digits", "9876543210987654321098765432109876543210", "9876543210987654321098765432109876543210",
         R"("[secure text, 40 chars]")"},
        {"negative", "98765432109876543210", "-98765432109876543210", R"("-[secure text, 20 chars]")"},
        {"with a fraction", "98765432109876543210", "98765432109876543210.75", R"("[secure text, 20 chars].75")"},
        {"in the fraction", "98765432109876543210", "0.98765432109876543210", R"("0.[secure text, 20 chars]")"},
        {"in exponent form", "98765432109876543210", "98765432109876543210e3", R"("[secure text, 20 chars]e3")"},
        {"a short PIN with a fraction", "4821", "4821.50", R"("[secure text, 4 chars].50")"},
        {"inside nested arrays", "98765432109876543210", "[[1,[98765432109876543210]]]",
         R"([[1,["[secure text, 20 chars]"]]])"},
        {"another number of as many digits", "98765432109876543210", "98765432109876543211",
         "9.876543210987654e+19"},
        {"a short PIN inside a longer number", "4821", "148210.5", "148210.5"},
    };
    return cases;
}

}  // namespace test_support
