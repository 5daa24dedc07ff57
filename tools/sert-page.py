#!/usr/bin/env python3
# The page's static server for ./dev.sh web: ADDRESS PORT FOLDER. A port that
# cannot be had is said in one line (status 1), Ctrl-C ends it quietly, and
# the program's .wasm goes out with the type browsers compile it from.
import functools, http.server, signal, socket, sys
# Ctrl-C ends it even when started in the background, where SIGINT comes ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)
adresse, port, dossier = sys.argv[1], int(sys.argv[2]), sys.argv[3]
class Serveur(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6 if ":" in adresse else socket.AF_INET
Page = functools.partial(http.server.SimpleHTTPRequestHandler, directory=dossier)
Page.extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}
hote = f"[{adresse}]" if ":" in adresse else adresse
try:
    serveur = Serveur((adresse, port), Page)
except OSError as e:
    print(f"dev.sh: cannot serve on {hote}:{port}: {e.strerror or e}", file=sys.stderr)
    sys.exit(1)
port = serveur.server_address[1] # the one the system gave, for a port 0
print(f"dev.sh: toupie on http://{hote}:{port}/ (Ctrl-C stops the server)", file=sys.stderr, flush=True)
try:
    serveur.serve_forever()
except KeyboardInterrupt:
    pass
