// The writers of the virtual printer's pages: one PDF, or a PNG a page.
#pragma once

#include "layout.h"
#include "platform/util/output_file.h"

#include <memory>
#include <string>

class PageWriter {
  public:
    virtual ~PageWriter() = default;
    // Opens what must be open before the first page; false with the reason.
    virtual bool start(std::string& error) = 0;
    // Draws and writes one page; false with the reason.
    virtual bool page(LaidOutPage& page, std::string& error) = 0;
    // Completes the output after the last page; false with the reason, and
    // then nothing incomplete is left.
    virtual bool finish(std::string& error) = 0;
    // Removes whatever is incomplete.
    virtual void abandon() = 0;
};

// Opens the output at path as output_open does; "-" is standard output,
// written directly.
bool open_page_output(OutputFile& file, const std::string& path, std::string& error);

std::unique_ptr<PageWriter> make_pdf_writer(const VprinterOptions& options,
                                            const std::string& path);
std::unique_ptr<PageWriter> make_png_writer(const VprinterOptions& options,
                                            const std::string& pattern);
