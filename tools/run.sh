#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. On the first start
# (the default place of the data directory holding no database) a data directory
# is set up there; the password of the user ADMIN comes from HOTEL_ADMIN_PASSWORD
# or is asked for here. A configured place holding a database that cannot be
# opened now is left as it is; a chosen folder without one (a drive not mounted)
# too, and the program is not started on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
BUILD=${BUILD_DIR:-build}
# The program a user starts is always fully optimised: the flags are given on every configure, so
# that whatever configured the folder before cannot leave it at less. The tests build elsewhere.
config=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g -DNDEBUG")
# configuring and compiling take minutes on the first start: say so, so nobody waits in the dark
if [ ! -f "$BUILD/build.ninja" ]; then
  echo "Erster Start: Das Programm wird eingerichtet (Konfiguration in \"$BUILD\") ..."
  cmake -S . -B "$BUILD" "${config[@]}" >/dev/null
  echo "Das Programm wird übersetzt; beim ersten Start dauert das einige Minuten ..."
else
  cmake -S . -B "$BUILD" "${config[@]}" >/dev/null
  echo "Das Programm wird auf den neuesten Stand übersetzt ..."
fi
cmake --build "$BUILD" -j"$(nproc)" --target hotel quarnel hotel-mkdatadir
set +e
"$BUILD/bin/hotel-mkdatadir" --configured --exists
state=$?
set -e
if [ "$state" -eq 2 ]; then
  password=${HOTEL_ADMIN_PASSWORD:-}
  while [ ${#password} -lt 4 ] || [ ${#password} -gt 20 ]; do
    if ! read -r -s -p "Neues Datenverzeichnis: Passwort für den Benutzer ADMIN (4 bis 20 Zeichen): " password; then
      echo
      echo "Kein Passwort angegeben (HOTEL_ADMIN_PASSWORD setzen oder im Terminal eingeben)." >&2
      exit 1
    fi
    echo
  done
  echo "Das Datenverzeichnis wird angelegt ..."
  HOTEL_ADMIN_PASSWORD="$password" "$BUILD/bin/hotel-mkdatadir" --configured
elif [ "$state" -eq 3 ]; then
  # a database that cannot be opened now (its server not answering, the login refused): the cause
  # stands above; the program names it again and offers the directory dialog, whose OK tries again
  echo "Es wird nichts angelegt; das Programm meldet den Grund ebenfalls."
elif [ "$state" -eq 4 ]; then
  # a chosen folder without a database (missing or empty: its drive not mounted): the cause stands
  # above. Nothing can be worked on there, and the program's start would leave its lock file in it.
  echo "Es wird nichts angelegt und das Programm nicht gestartet. Bitte binden Sie das Laufwerk ein und rufen Sie den Befehl dann erneut auf." >&2
  exit 4
elif [ "$state" -ne 0 ]; then
  exit "$state"
fi
echo "Das Programm wird gestartet."
exec "$BUILD/bin/hotel" "$@"
