// The page's side of web_host.cpp. Each call goes to `Module.webHost`, an object the caller (the
// page's worker, or a check under node) supplies when it creates the module. Views into the
// module's memory are valid only during the call: the receiver copies what it keeps.
mergeInto(LibraryManager.library, {
  web_wants_frame: function (number) {
    return Module.webHost.wantsFrame(number) ? 1 : 0;
  },
  web_frame: function (rgba, width, height, firstRow, rows, number, part, timePs) {
    Module.webHost.frame(HEAPU8.subarray(rgba, rgba + width * rows * 4), width, height, firstRow, rows, number, part,
                         timePs);
  },
  web_audio: function (samples, frames, rateHz, startPs) {
    Module.webHost.audio(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * 2), rateHz, startPs);
  },
  web_next_key: function () {
    return Module.webHost.nextKey();
  },
  web_pause: function (nowPs) {
    // The host calls wakeUp(runUntilPs) when the machine may go on (at once, if it already may).
    return Asyncify.handleSleep(function (wakeUp) {
      Module.webHost.pause(nowPs, wakeUp);
    });
  },
});
