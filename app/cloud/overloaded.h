#pragma once

namespace mivo::cloud {

// One visitor of std::visit made from several lambdas, one per alternative.
template <typename... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace mivo::cloud
