/*
 * Builds page values, reads them from JSON and writes them back, and works out what a page needs
 * from its elements. Both fromJson and copyWith fill a Fields value and hand it to the
 * constructor, which drops repeated AI photo numbers, so neither path can bring them back. Reading
 * is lenient about the element list and the photo styles but strict about the sizes and the AI
 * photo list. Writing runs from toJsonString through toJson to writeJsonInto, which sets the
 * page's keys.
 */
#include "app/design/print_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace mivo::design {
namespace {

constexpr std::string_view kLayoutWhat = "print layout";

// Looks each number up among those already kept, so the first occurrence holds its place: 3, 1, 3,
// 2 gives 3, 1, 2. The cost grows with the square of the length, which is fine for a page's few
// photos.
std::vector<std::int64_t> uniqueInOrder(const std::vector<std::int64_t>& numbers) {
    std::vector<std::int64_t> result;
    for (std::int64_t n : numbers) {
        if (std::find(result.begin(), result.end(), n) == result.end()) {
            result.push_back(n);
        }
    }
    return result;
}

// A photo-style key: an optionally signed decimal integer that fits 64 bits.
std::optional<std::int64_t> parsePhotoNumberKey(const std::string& key) {
    const char* begin = key.data();
    const char* end = key.data() + key.size();
    // std::from_chars takes a leading minus but no plus, so the plus is stepped over by hand. A
    // minus after it has to be refused here, or "+-5" would be read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-') {
            return std::nullopt;
        }
    }
    std::int64_t value = 0;
    auto [last, error] = std::from_chars(begin, end, value);
    // The number must use up the whole key: "12a" stops at the a and is refused. So are a key
    // without digits, such as a lone "+", and a value beyond 64 bits.
    if (error != std::errc() || last != end || begin == end) {
        return std::nullopt;
    }
    return value;
}

std::vector<PrintLayoutElement> readElements(const Json& object) {
    const Json* list = json::present(object, "elements");
    // Only a missing or non-list value brings in the default slot; an empty list stays empty, so a
    // page without elements is still one after being written and read.
    if (list == nullptr || !list->is_array()) {
        return {PrintLayout::defaultPhotoElement()};
    }
    std::vector<PrintLayoutElement> elements;
    for (const Json& entry : *list) {
        if (entry.is_object()) {
            elements.push_back(PrintLayoutElement::fromJson(entry));
        }
    }
    return elements;
}

PhotoStyleMap readPhotoStyles(const Json& object) {
    const Json* styles = json::present(object, "photoStyles");
    PhotoStyleMap result;
    if (styles == nullptr || !styles->is_object()) {
        return result;
    }
    for (const auto& [key, value] : styles->items()) {
        // A key that is no number, or a style that is no object, is skipped without an error, and
        // the remaining styles are still read.
        std::optional<std::int64_t> number = parsePhotoNumberKey(key);
        if (number && value.is_object()) {
            result = result.with(*number, PhotoStyle::fromJson(value));
        }
    }
    return result;
}

std::vector<std::int64_t> readAiPhotoNumbers(const Json& object) {
    const Json* list = json::present(object, "aiPhotoNumbers");
    if (list == nullptr) {
        return {};
    }
    // Stricter than the elements and photo styles, which fall back when their value is of the
    // wrong kind: here it fails the whole read.
    if (!list->is_array()) {
        throw FormatError(std::string(kLayoutWhat) + ": \"aiPhotoNumbers\" holds " +
                          list->type_name() + " where a list is expected");
    }
    std::vector<std::int64_t> numbers;
    for (const Json& entry : *list) {
        if (entry.is_number()) {
            // The sign is tested after truncation, so 0.5 becomes 0 and is dropped. Entries that
            // are not numbers are skipped.
            std::int64_t n = json::truncateToInteger(entry);
            if (n > 0) {
                numbers.push_back(n);
            }
        }
    }
    return numbers;
}

} // namespace

PrintLayout::PrintLayout(Fields fields) : f_(std::move(fields)) {
    f_.aiPhotoNumbers = uniqueInOrder(f_.aiPhotoNumbers);
}

// Serves both the default page and JSON without an element list. Its size is fixed, so it covers
// the page only while the page has the 1800 by 1200 that fromJson also falls back to.
PrintLayoutElement PrintLayout::defaultPhotoElement() {
    return PrintLayoutElement({
        .id = QStringLiteral("photo-1"),
        .type = PrintLayoutElementType::photo,
        .x = 0,
        .y = 0,
        .width = 1800,
        .height = 1200,
        .rotation = 0,
        .zIndex = 0,
        .photoNumber = 1,
    });
}

PrintLayout PrintLayout::defaultPage() {
    return PrintLayout({.width = 1800, .height = 1200, .elements = {defaultPhotoElement()}});
}

PrintLayout PrintLayout::copyWith(const Changes& changes) const {
    Fields next = f_;
    if (changes.width) {
        next.width = *changes.width;
    }
    if (changes.height) {
        next.height = *changes.height;
    }
    // An empty list given here does replace the old one; only an unset optional keeps it.
    if (changes.elements) {
        next.elements = *changes.elements;
    }
    if (changes.photoStyles) {
        next.photoStyles = *changes.photoStyles;
    }
    if (changes.aiPhotoNumbers) {
        next.aiPhotoNumbers = *changes.aiPhotoNumbers;
    }
    return PrintLayout(std::move(next));
}

std::vector<std::int64_t> PrintLayout::requiredPhotoNumbers() const {
    std::vector<std::int64_t> numbers;
    for (const PrintLayoutElement& element : f_.elements) {
        if (element.type() == PrintLayoutElementType::photo && element.shownPhotoNumber() > 0) {
            numbers.push_back(element.shownPhotoNumber());
        }
    }
    // std::unique removes equal neighbours only, so the sort has to come first. Slots showing 3,
    // unset, 3 and 0 give 1, 3.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

bool PrintLayout::hasQrElement() const {
    return std::any_of(f_.elements.begin(), f_.elements.end(), [](const PrintLayoutElement& e) {
        return e.type() == PrintLayoutElementType::qr;
    });
}

std::optional<double> PrintLayout::previewAspectRatioForPhoto(std::int64_t photoNumber) const {
    for (const PrintLayoutElement& element : f_.elements) {
        if (element.type() != PrintLayoutElementType::photo ||
            element.shownPhotoNumber() != photoNumber) {
            continue;
        }
        double w = element.width();
        double h = element.height();
        // A slot with an unusable size is passed over rather than ending the search, so a later
        // slot of the same number can still answer.
        if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) {
            return w / h;
        }
    }
    return std::nullopt;
}

PrintLayout PrintLayout::fromJson(const Json& object) {
    if (!object.is_object()) {
        throw FormatError(std::string(kLayoutWhat) + ": expected an object, got " +
                          object.type_name());
    }
    Fields f;
    f.width = json::optionalNumber(object, "width", kLayoutWhat).value_or(1800.0);
    f.height = json::optionalNumber(object, "height", kLayoutWhat).value_or(1200.0);
    f.elements = readElements(object);
    f.photoStyles = readPhotoStyles(object);
    f.aiPhotoNumbers = readAiPhotoNumbers(object);
    return PrintLayout(std::move(f));
}

void PrintLayout::writeJsonInto(Json& object) const {
    object["width"] = f_.width;
    object["height"] = f_.height;
    Json elements = Json::array();
    for (const PrintLayoutElement& element : f_.elements) {
        elements.push_back(element.toJson());
    }
    object["elements"] = std::move(elements);
    Json styles = Json::object();
    for (const auto& [number, style] : f_.photoStyles.entries()) {
        // JSON keys are text, so the number is written in decimal, the form parsePhotoNumberKey
        // reads back.
        styles[std::to_string(number)] = style.toJson();
    }
    object["photoStyles"] = std::move(styles);
    // Sorted in a copy, as the page itself keeps first-seen order. Pages whose AI lists differ
    // only in order therefore write the same list, which matters where pages are compared by their
    // text.
    std::vector<std::int64_t> ai = f_.aiPhotoNumbers;
    std::sort(ai.begin(), ai.end());
    object["aiPhotoNumbers"] = ai;
}

Json PrintLayout::toJson() const {
    Json object = Json::object();
    writeJsonInto(object);
    return object;
}

std::string PrintLayout::toJsonString() const {
    return json::dump(toJson());
}

} // namespace mivo::design
