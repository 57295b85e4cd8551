#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>  // needs size_t and FILE declared first

namespace lexin {

// libjpeg reports a fatal error by calling error_exit, which must not return.
// The trap keeps the library's message and jumps back to the setjmp point of
// the caller, which then destroys the codec and hands the message on.
// Warnings about damaged data are not fatal and are not printed.
struct JpegErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};

    jpeg_error_mgr* install() {
        jpeg_std_error(&manager);
        manager.error_exit = &on_error;
        manager.output_message = [](j_common_ptr) {};
        return &manager;
    }

private:
    [[noreturn]] static void on_error(j_common_ptr codec) {
        // `manager` is the first member, so the library's pointer is the trap's.
        auto* trap = reinterpret_cast<JpegErrorTrap*>(codec->err);
        codec->err->format_message(codec, trap->message);
        std::longjmp(trap->jump, 1);
    }
};

}  // namespace lexin
