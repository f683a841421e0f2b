// The virtual printer: renders a captured printer stream as the station's
// dot-matrix printer would have printed it, to PDF pages or PNG pages.
#pragma once

#include <cstddef>
#include <cstdint>

enum VprinterOutput { VPRINTER_PDF, VPRINTER_PNG };

// Renders the stream to out_path (for PNG, %d in out_path is the page number).
// Problems in the stream are reported on standard error and skipped. False
// with a message when the output cannot be written.
bool vprinter_render(const std::uint8_t* stream, std::size_t length, VprinterOutput kind,
                     const char* out_path, char* message, unsigned size);
