#include "host/trace_writer.h"

namespace host {

TraceWriter::TraceWriter(const std::filesystem::path& path) : file_(path) {
    file_.stream() << "frame,order,row,master_volume,part\n";
}

void TraceWriter::frame(uint64_t number, const show::Show& show) {
    // RowOffset is a byte offset into a track, three bytes a row.
    file_.stream() << number << ',' << show.music.OrderPosition << ',' << show.music.RowOffset / 3 << ','
                   << static_cast<unsigned>(show.music.MasterVolume) << ','
                   << static_cast<unsigned>(show.currentPart) << '\n';
}

}  // namespace host
