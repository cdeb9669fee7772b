#pragma once

#include <QByteArray>
#include <QSize>
#include <chrono>

// A camera's view of a test scene that moves: a colour bar pattern with a disc sweeping across
// it and the time of the frame, so that a live preview visibly lives and each still differs.
namespace mivo::simulated {

// The scene at a moment since the camera started, as a real JPEG of this size.
QByteArray movingSceneJpeg(QSize size, std::chrono::milliseconds at);

} // namespace mivo::simulated
