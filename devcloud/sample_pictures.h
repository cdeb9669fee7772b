#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pictures the maker's web site publishes under "/photos/": the sample of each starter AI
// style ("ai-prompt-<key>.jpg") and the reference photo they were made from
// ("ai-prompt-reference.jpg"). devcloud draws them: a gradient of its own colour per picture,
// so that a wrong picture shows.
namespace devcloud {

// The keys of the ten starter styles, in their order.
const std::vector<std::string>& starterKeys();

// The JPEG of a published picture by its file name; absent for a name that is not published.
std::optional<std::string> samplePicture(std::string_view fileName);

} // namespace devcloud
