// Standard input, output and error are the page's console (Module.toupie,
// page/programme.js), byte by byte: the terminal device's own line buffering would
// hold a prompt back until its line ends.
Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  var page = Module['toupie'];
  TTY.default_tty_ops.get_char = function () {
    return page.octet(); // undefined: nothing more for now; null: the end of the input
  };
  TTY.default_tty_ops.put_char = function (tty, octet) {
    if (octet !== null) page.ecrit(1, octet);
  };
  TTY.default_tty_ops.flush = function () {};
  TTY.default_tty1_ops.put_char = function (tty, octet) {
    if (octet !== null) page.ecrit(2, octet);
  };
  TTY.default_tty1_ops.flush = function () {};
});
