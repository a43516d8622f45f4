// The files of the page that lort serve shows, built into the program: uPlot from the npm
// registry at the version web/package-lock.json pins, and the page's own HTML, script and
// style. Nothing of the page is fetched from elsewhere.
#pragma once

#include <string_view>
#include <vector>

struct EmbeddedFile {
    std::string_view name; // as served: "/", "/page.js", "/uplot.js"
    std::string_view bytes;
};

const std::vector<EmbeddedFile>& EmbeddedFiles();
