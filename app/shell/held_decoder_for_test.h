#pragma once

#include "app/shell/scaled_image_decoder.h"

#include <QCoreApplication>
#include <QPromise>
#include <memory>
#include <vector>

namespace mivo::shell {

// A decoder whose decodes stay open until the test finishes them, so that frames can arrive
// while one is running. Every call is kept, in order, with the bytes and width asked for.
class HeldDecoder {
  public:
    struct Call {
        QByteArray bytes;
        int width = 0;
        std::shared_ptr<QPromise<QImage>> promise;
    };

    HeldDecoder() = default;
    HeldDecoder(const HeldDecoder&) = delete;
    HeldDecoder& operator=(const HeldDecoder&) = delete;
    // Decodes still open end without a picture, and the steps awaiting them run to their end.
    ~HeldDecoder() {
        for (const Call& call : calls) {
            if (!call.promise->future().isFinished()) {
                call.promise->finish();
            }
        }
        settle();
    }

    ScaledImageDecoder decoder() {
        return [this](QByteArray bytes, int width) {
            auto promise = std::make_shared<QPromise<QImage>>();
            promise->start();
            calls.push_back({std::move(bytes), width, promise});
            return promise->future();
        };
    }

    // The calls that asked for this width.
    std::vector<Call> callsAt(int width) const {
        std::vector<Call> matching;
        for (const Call& call : calls) {
            if (call.width == width) {
                matching.push_back(call);
            }
        }
        return matching;
    }

    // Completes a decode with the image (a null image: the bytes did not decode) and lets the
    // waiting step go on.
    static void finish(const Call& call, const QImage& image) {
        call.promise->addResult(image);
        call.promise->finish();
        settle();
    }

    static void settle() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
        }
    }

    std::vector<Call> calls;
};

} // namespace mivo::shell
