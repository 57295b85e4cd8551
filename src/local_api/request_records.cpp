/*
 * Maps each request type to the JSON record it is read from. A field table ties JSON names to
 * struct members, a layout wraps the table, and record_of picks the layout by type at compile
 * time. read_request passes that layout to the JSON reader.
 */
#include "local_api/request_records.hpp"

#include "json/record_reader.hpp"

namespace lexin::local_api {

using json::field;
using json::Field;
using json::RecordLayout;

namespace {

constexpr Field<FilenameRequest> filename_fields[] = {field<&FilenameRequest::filename>("filename")};
// The last argument equals the number of entries in the field table, here 1 and for
// emit_progress_record 2; keep the two in step when adding a field.
constexpr RecordLayout<FilenameRequest> filename_record{"FilenameRequest", filename_fields, 1};

constexpr Field<DebugGetFilesRequest> get_files_fields[] = {field<&DebugGetFilesRequest::folder_path>("folder_path")};
constexpr RecordLayout<DebugGetFilesRequest> get_files_record{"DebugGetFilesRequest", get_files_fields, 1};

constexpr Field<DebugOpenFolderRequest> open_folder_fields[] = {
    field<&DebugOpenFolderRequest::folder_path>("folder_path")};
constexpr RecordLayout<DebugOpenFolderRequest> open_folder_record{"DebugOpenFolderRequest", open_folder_fields, 1};

constexpr Field<DebugEmitProgressRequest> emit_progress_fields[] = {
    field<&DebugEmitProgressRequest::processed>("processed"),
    field<&DebugEmitProgressRequest::total>("total"),
};
constexpr RecordLayout<DebugEmitProgressRequest> emit_progress_record{"DebugEmitProgressRequest",
                                                                    emit_progress_fields, 2};

// Has no general definition, so a request type without a specialization below does not build.
template <class Request>
constexpr const RecordLayout<Request>& record_of();
template <>
constexpr const RecordLayout<FilenameRequest>& record_of() { return filename_record; }
template <>
constexpr const RecordLayout<DebugGetFilesRequest>& record_of() { return get_files_record; }
template <>
constexpr const RecordLayout<DebugOpenFolderRequest>& record_of() { return open_folder_record; }
template <>
constexpr const RecordLayout<DebugEmitProgressRequest>& record_of() { return emit_progress_record; }

}  // namespace

template <class Request>
json::JsonResult<Request> read_request(std::string_view body) {
    // Parses the body from its start, even when check_json_body has already gone through it.
    return json::read_whole_text(body, [](json::JsonReader& reader) { return json::read_record(reader, record_of<Request>()); });
}

// The template's definition is visible only in this source file, so callers elsewhere can link
// only to the types instantiated here. A new request type needs a table, a layout, a
// specialization and a line here.
template json::JsonResult<FilenameRequest> read_request(std::string_view);
template json::JsonResult<DebugGetFilesRequest> read_request(std::string_view);
template json::JsonResult<DebugOpenFolderRequest> read_request(std::string_view);
template json::JsonResult<DebugEmitProgressRequest> read_request(std::string_view);

}  // namespace lexin::local_api
