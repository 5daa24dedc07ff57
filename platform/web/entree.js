// A read of standard input waits in the page until the console has bytes for
// it (a line ended with Enter, or a key in raw mode), as a terminal's read
// blocks: the program's stack is put aside (Asyncify) and taken up again when
// they come, so that the C library's own reading (scanf's path, getch's
// read) stays as it is.
// The reading of a descriptor's vectors is SYSCALLS.doReadv in Debian 12's
// emscripten (3.1.6), a library function of its own in Debian 13's (3.1.69):
// chosen here, when the library is read. fd_read keeps the signature that
// emscripten gives it.
var readvAPart = Object.prototype.hasOwnProperty.call(LibraryManager.library, '$doReadv');
mergeInto(LibraryManager.library, {
  $toupieReadv__deps: readvAPart ? ['$doReadv'] : ['$SYSCALLS'],
  $toupieReadv: readvAPart
    ? function (stream, iov, iovcnt) {
        return doReadv(stream, iov, iovcnt);
      }
    : function (stream, iov, iovcnt) {
        return SYSCALLS.doReadv(stream, iov, iovcnt);
      },
  fd_read__deps: ['$SYSCALLS', '$Asyncify', '$toupieReadv'],
  fd_read: function (fd, iov, iovcnt, pnum) {
    function lis() {
      if (fd === 0) Module['toupie'].debutLecture();
      try {
        var stream = SYSCALLS.getStreamFromFD(fd);
        var num = toupieReadv(stream, iov, iovcnt);
        HEAP32[pnum >> 2] = num;
        return 0;
      } catch (e) {
        if (typeof FS == 'undefined' || !(e instanceof FS.ErrnoError)) throw e;
        return e.errno;
      }
    }
    // Taken up again after a wait: the read was done before the wake-up.
    if (Asyncify.state === Asyncify.State.Rewinding) return Asyncify.handleSleep(function () {});
    var page = Module['toupie'];
    if (fd !== 0 || page.entreePrete()) return lis();
    return Asyncify.handleSleep(function (reveil) {
      page.attendsEntree(function () {
        reveil(lis());
      });
    });
  },
});
