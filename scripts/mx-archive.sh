# Shared by the archiver wrappers pkzip, pkunzip, arj, lha and zoo, which give
# the door's archiver command lines to the archivers Debian provides.
#
# The door runs them without a shell, so "*.*" arrives as written: it is
# expanded here to every regular file of the current directory. Unpacking
# flattens the archive: the archiver works in a private directory and only
# regular files come out of it, by their base names, into the current
# directory. Nothing is overwritten and symbolic links are left behind.
#
# Sourced with bash; the wrapper's name is in $0.

set -u
shopt -s nullglob

mx_name=${0##*/}
mx_here=$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")
mx_work=

mx_fail() {
  printf '%s: %s\n' "$mx_name" "$*" >&2
  exit 1
}

mx_note() { printf '%s: %s\n' "$mx_name" "$*" >&2; }

# The real program: the first of that name in PATH that is not one of the
# wrappers (linked to or not), so that a wrapper never runs itself.
mx_real() {
  local dir entry resolved
  local -a dirs
  IFS=: read -r -a dirs <<<"${PATH:-/usr/bin:/bin}"
  for dir in "${dirs[@]}"; do
    [[ -n $dir ]] || dir=.
    entry=$dir/$1
    resolved=$(readlink -f -- "$entry") || continue
    [[ ${resolved%/*} == "$mx_here" ]] && continue
    if [[ -f $entry && -x $entry ]]; then
      printf '%s\n' "$entry"
      return 0
    fi
  done
  return 1
}

# A pack command: the options of any position in the door's archiver table
# (" -a -ex ", " a ", " -add " or none), the archive, the file patterns.
# Sets mx_archive, mx_patterns and mx_best (1 after -ex: best compression).
mx_parse_pack() {
  mx_best=0
  while (($#)); do
    case $1 in
      -a | a | -add) ;;
      -ex) mx_best=1 ;;
      -*) mx_fail "unknown option $1" ;;
      *) break ;;
    esac
    shift
  done
  (($# >= 2)) || mx_fail "usage: $mx_name [-a -ex | a | -add] ARCHIVE FILES..."
  mx_archive=$1
  shift
  mx_patterns=("$@")
}

# The files to pack: the regular files of the current directory (symbolic
# links and hidden files left out) that a pattern names; "*.*" names them all.
# Patterns match without regard to case, DOS fashion. The archive itself is
# never packed. Sets mx_files, each with "./" in front, so that no name is
# taken for an option.
mx_expand() {
  local file pattern
  mx_files=()
  shopt -s nocasematch
  for file in *; do
    [[ -f $file && ! -L $file ]] || continue
    [[ $file == "$mx_archive" || ./$file -ef $mx_archive ]] && continue
    for pattern in "${mx_patterns[@]}"; do
      # Pattern matching only: nothing in a name is ever run.
      if [[ $pattern == '*.*' || $file == $pattern ]]; then
        mx_files+=("./$file")
        break
      fi
    done
  done
  shopt -u nocasematch
  ((${#mx_files[@]})) || mx_fail "no files to pack"
}

# The archive name as an argument that cannot pass for an option.
mx_path_arg() {
  case $1 in
    /* | ./*) printf '%s\n' "$1" ;;
    *) printf './%s\n' "$1" ;;
  esac
}

mx_cleanup() {
  if [[ -n $mx_work ]]; then
    rm -rf -- "$mx_work"
  fi
}

# Unpacks ARCHIVE with the function EXTRACT, which is called inside an empty
# private directory with the path of the archive (named archive.EXT there)
# and returns 0 on success. Then moves the regular files it left into the
# current directory by their base names.
mx_unpack() {
  local archive=$1 extension=$2 extract=$3
  [[ -f $archive ]] || mx_fail "cannot find archive $archive"
  local source
  source=$(readlink -f -- "$archive") || mx_fail "cannot find archive $archive"
  mx_work=$(mktemp -d "$PWD/.mx-unpack.XXXXXX") || mx_fail "cannot make a temporary directory"
  trap mx_cleanup EXIT
  mkdir -- "$mx_work/in" "$mx_work/out" || mx_fail "cannot make a temporary directory"
  ln -s -- "$source" "$mx_work/in/archive$extension" || mx_fail "cannot reach archive $archive"
  if ! (cd -- "$mx_work/out" && "$extract" "$mx_work/in/archive$extension") </dev/null; then
    mx_fail "cannot unpack $archive"
  fi
  local file base
  while IFS= read -r -d '' file; do
    base=${file##*/}
    if [[ -e $base || -L $base ]]; then
      mx_note "$base exists, not replaced"
      continue
    fi
    mv -n -- "$file" "./$base" || mx_fail "cannot move $base"
  done < <(find "$mx_work/out" -type f -print0)
  return 0
}

# Accepts the exit statuses 0 and 1 (1: warnings only, as unzip and arj use it).
mx_warnings_are_fine() {
  local status=0
  "$@" || status=$?
  ((status <= 1))
}
