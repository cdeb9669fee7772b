/*
 * Turns input lines into session calls and writes their replies, one command at a time. Bytes from
 * the descriptor pass through the framer, and each line is cleaned, parsed and run before the next
 * is asked for. Event lines can come between a command and its reply, which is one OK or error
 * line.
 */
#include "lenslink/command_loop.h"

#include "lenslink/line_protocol.h"

#include <cerrno>
#include <unistd.h>

namespace lenslink {

std::optional<std::string> FdLineSource::readLine() {
    for (;;) {
        // Asked before the end is checked, so that lines already buffered are still handed out
        // after the input has ended.
        if (auto line = framer_.next()) {
            return line;
        }
        if (ended_) {
            return std::nullopt;
        }
        char buffer[8192];
        const auto got = ::read(fd_, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; that is no end of input.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of input, and a read error is treated alike. The loop goes round once
        // more so that the framer can give out what it holds after finish.
        if (got <= 0) {
            ended_ = true;
            framer_.finish();
            continue;
        }
        framer_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
}

bool runCommandLine(std::string_view line, CameraSession& session, ReplyWriter& writer) {
    // An empty line gets no reply at all, unlike an unknown command, which gets an error line and
    // leaves the loop running.
    if (line.empty()) {
        return true;
    }
    // TAB, CR and LF become spaces, so a command followed by any of them is no command.
    const auto sanitised = sanitizeLine(line);
    const auto command = parseCommand(sanitised);
    if (!command) {
        writer.writeErrorLine(unknownCommandMessage(sanitised));
        return true;
    }
    std::string text;
    std::string error;
    bool ok = false;
    switch (*command) {
    case Command::probe:
        ok = session.probeCommand(text, error);
        if (ok) {
            writer.writeOkLine(okBody(*command, text));
        }
        break;
    case Command::connect:
        ok = session.openSession(text, error);
        if (ok) {
            writer.writeOkLine(okBody(*command, text));
        }
        break;
    case Command::preview:
        ok = session.saveLiveView(text, error);
        if (ok) {
            writer.writeOkLine(okBody(*command, text));
        }
        break;
    case Command::autofocus:
        ok = session.autofocus(error);
        if (ok) {
            writer.writeOkLine(okBody(*command));
        }
        break;
    case Command::studioFlashOn:
    case Command::studioFlashOff:
        ok = session.studioFlash(*command == Command::studioFlashOn, error);
        if (ok) {
            writer.writeOkLine(okBody(*command));
        }
        break;
    case Command::capture: {
        bool forced = false;
        ok = session.capture(text, forced, error);
        if (ok) {
            writer.writeOkLine(captureOkBody(text, forced));
        }
        break;
    }
    case Command::quit:
        // Answered first: the disconnection that follows can take seconds.
        writer.writeOkLine(okBody(*command));
        return false;
    }
    // Reached by every command but QUIT; the session has put the reason into error.
    if (!ok) {
        writer.writeErrorLine(error);
    }
    return true;
}

int runCommandLoop(LineSource& input, CameraSession& session, ReplyWriter& writer) {
    while (auto line = input.readLine()) {
        if (!runCommandLine(*line, session, writer)) {
            break;
        }
    }
    // The end of input without QUIT comes here too, so the camera is let go even when the other
    // side simply closes the pipe.
    session.shutdown();
    return 0;
}

} // namespace lenslink
