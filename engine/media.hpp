#pragma once
// The media framework of the engine's office. Video and sound objects in slides and pages
// are previewed through GStreamer, which reads whatever address the document names (a web
// server, a stream, a file anywhere on the disk) as soon as the object is shown. The engine
// never plays media, so GStreamer in it is given its playback plug-in alone: with no source
// element at all, every media address fails at once, and the object shows the preview
// stored in the document or the office's own mark. The playback plug-in stays because
// without it the office waits for a player that never answers, seconds per object.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ulvo::engine {

// The variables (name, value) that restrict GStreamer as said above, ask no installer for
// the plug-ins it lacks, and keep its plug-in registry in `profile` when there is one, so
// that the registry of the user's own media programs is never rewritten.
std::vector<std::pair<std::string, std::string>> media_environment(
    const std::optional<std::string>& profile);

// Sets those variables in this process. Call it before any thread runs.
void restrict_media_framework(const std::optional<std::string>& profile);

}  // namespace ulvo::engine
