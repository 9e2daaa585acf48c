# One asset pack per checkout, shared by its build trees.
#
# The pack is kept in TUVOLO_PACK_CACHE/<key>, where <key> is a hash of everything the
# generator reads: its own sources, the file writer it shares with the runtime, and the Debian
# fonts it copies. The cache is the user's (~/.cache/tuvolo/assets, or under XDG_CACHE_HOME),
# like the compiler cache: every checkout on the machine shares it, so a fresh clone's trees
# (CI's) copy the pack a developer's tree of the same generator made rather than spend a
# minute or two making it again. The environment's TUVOLO_PACK_CACHE, or the variable given
# when a tree is first configured, puts it elsewhere; with no home folder it is .cache/assets
# of the checkout. A tree copies the pack's files into its own build folder (assets/, nexus/,
# manifest/, assets-preview.png; reflinks where the file system has them), so the pack is made
# once and whatever is written in a tree stays in that tree.
#
# Included by tools/assetgen/CMakeLists.txt for tuvolo_asset_pack(); run as a script
# (cmake -P) by the build to make the pack or copy it into the tree.

# ---- configure: the key and the assets target ----

if(NOT CMAKE_SCRIPT_MODE_FILE)
if(NOT "$ENV{TUVOLO_PACK_CACHE}" STREQUAL "")
  set(default_cache "$ENV{TUVOLO_PACK_CACHE}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(default_cache "$ENV{XDG_CACHE_HOME}/tuvolo/assets")
elseif(NOT "$ENV{HOME}" STREQUAL "")
  set(default_cache "$ENV{HOME}/.cache/tuvolo/assets")
else()
  set(default_cache "${PROJECT_SOURCE_DIR}/.cache/assets")
endif()
set(TUVOLO_PACK_CACHE "${default_cache}" CACHE PATH
    "Where the generated asset packs are kept, one folder per generator input hash")

# The font folders and copyright files tools/assetgen/fonts reads from.
set(TUVOLO_ASSET_FONT_INPUTS
  /usr/share/fonts/truetype/dejavu/*.ttf
  /usr/share/fonts/truetype/dotgothic16/*.ttf
  /usr/share/fonts/truetype/liberation/LiberationSansNarrow-*.ttf
  /usr/share/doc/fonts-dejavu-core/copyright
  /usr/share/doc/fonts-dotgothic16/copyright
  /usr/share/doc/fonts-liberation/copyright)

# Sets up the `assets` target, which makes the pack with `generator` when the cache has none
# for the current key and copies it into the build tree.
function(tuvolo_asset_pack generator)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/assetgen/*)
  list(APPEND inputs ${PROJECT_SOURCE_DIR}/runtime/AtomicWrite.cpp ${PROJECT_SOURCE_DIR}/runtime/AtomicWrite.h)
  file(GLOB fonts ${TUVOLO_ASSET_FONT_INPUTS})
  list(SORT inputs)
  list(SORT fonts)
  set(key_text "")
  # The sources by their path in the checkout and the fonts by their own, so that every clone
  # of the same generator has the same key.
  foreach(file IN LISTS inputs)
    file(SHA256 ${file} hash)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
    string(APPEND key_text "${name} ${hash}\n")
  endforeach()
  foreach(file IN LISTS fonts)
    file(SHA256 ${file} hash)
    string(APPEND key_text "${file} ${hash}\n")
  endforeach()
  string(SHA256 key "${key_text}")
  string(SUBSTRING ${key} 0 16 key)
  # An edit to the generator changes the key, so it configures again: the build then finds
  # the new key's pack in the cache or makes it.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs} ${fonts})

  set(pack ${TUVOLO_PACK_CACHE}/${key})
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  if(EXISTS ${pack}/manifest/.stamp)
    # Made already: the generator is not even built. Should the pack go, configuring again
    # (which its stamp now triggers) brings the generator back.
    message(STATUS "Asset pack ${key}: reused from ${TUVOLO_PACK_CACHE}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pack}/manifest/.stamp)
    set(generate)
    set(comment "Asset pack ${key}: copying into the tree where needed")
  else()
    message(STATUS "Asset pack ${key}: made by this tree's build")
    set(generate -DGENERATOR=$<TARGET_FILE:${generator}>)
    set(comment
        "Asset pack ${key}: making it where the cache has none, copying into the tree where needed")
  endif()
  # The step runs at every build: a file a chart author removed from the tree is copied again
  # by the next build (README, "Adding a song"). With the tree as the last copy left it, the
  # step only sees that each file is there.
  add_custom_target(assets ALL
    COMMAND ${CMAKE_COMMAND} -DPACK=${pack} -DTREE=${PROJECT_BINARY_DIR} ${generate} -P ${script}
    COMMENT "${comment}"
    VERBATIM)
  if(generate)
    add_dependencies(assets ${generator})
  endif()
endfunction()
endif()

# ---- build: make the pack if missing or not as made, then copy it into the tree ----

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25) # as the project: run as a script, it has no project's policies
  string(REPEAT "[0-9a-f]" 64 sha256_pattern)
  # Every temporary of this run is named with it, so that two runs never share one.
  string(RANDOM LENGTH 12 run)
  # A path of the pack may hold any character but a line break. Lists split at ";" and group
  # at "[" ... "]", so paths are held escaped in lists (tuvolo_pack_escape) and turned back
  # where a file is touched; the variables kept per path are named by the path's hash.
  macro(tuvolo_pack_escape var)
    string(REPLACE "%" "%25" ${var} "${${var}}")
    string(REPLACE ";" "%3B" ${var} "${${var}}")
    string(REPLACE "[" "%5B" ${var} "${${var}}")
    string(REPLACE "]" "%5D" ${var} "${${var}}")
    string(REPLACE "\\" "%5C" ${var} "${${var}}")
  endmacro()
  macro(tuvolo_pack_unescape var)
    string(REPLACE "%5C" "\\" ${var} "${${var}}")
    string(REPLACE "%5D" "]" ${var} "${${var}}")
    string(REPLACE "%5B" "[" ${var} "${${var}}")
    string(REPLACE "%3B" ";" ${var} "${${var}}")
    string(REPLACE "%25" "%" ${var} "${${var}}")
  endmacro()
  # The lines of a text as a list of escaped lines, empty ones left out.
  function(tuvolo_pack_lines text out)
    tuvolo_pack_escape(text)
    string(REPLACE "\n" ";" lines "${text}")
    list(FILTER lines EXCLUDE REGEX "^$")
    set(${out} "${lines}" PARENT_SCOPE)
  endfunction()
  # The files under a folder (at any depth; links count as files), by their paths in it; a
  # name with a line break is left out.
  function(tuvolo_pack_find dir out)
    execute_process(COMMAND find "${dir}" -mindepth 1 ! -type d ! -name "*\n*" -printf "%P\\n"
                    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "asset pack: cannot list ${dir}: ${error}")
    endif()
    tuvolo_pack_lines("${text}" lines)
    list(SORT lines)
    set(${out} "${lines}" PARENT_SCOPE)
  endfunction()

  # A record of hashes: "<sha256> <path>" a file. The pack's, .pack-hashes.txt at its top, is
  # written when the pack is made; a tree's, manifest/.pack-files.txt, is the pack's record of
  # the last copy, under a line naming that copy. A record is read whole: every line of it ends
  # in a line break and is a record line (the tree's first, its header), whose path stays in the
  # folder; one that is not, or a record over the bound, makes the whole record none.
  set(hashes_name .pack-hashes.txt)
  set(record_line "^(${sha256_pattern}) (.+)$")
  set(leaving_path "^/|(^|/)\\.\\.(/|$)")
  set(header_line "^pack [0-9a-f]+ [0-9]* .+$")
  # Sets out to the escaped lines of a record, its header first where it has one, or to
  # "none" (a line no list holds) when it is missing, over the bound or not whole.
  function(tuvolo_pack_record_lines file has_header out)
    set(${out} none PARENT_SCOPE)
    if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
      return()
    endif()
    file(SIZE "${file}" size)
    if(NOT size LESS 67108864) # far beyond any pack's
      return()
    endif()
    file(READ "${file}" text)
    if(NOT text MATCHES "\n$")
      return() # empty, or its last line cut short
    endif()
    string(REGEX REPLACE "\n$" "" text "${text}")
    tuvolo_pack_escape(text)
    string(REPLACE "\n" ";" lines "${text}")
    set(header ${has_header})
    foreach(line IN LISTS lines)
      if(header)
        set(header FALSE)
        if(NOT line MATCHES "${header_line}")
          return()
        endif()
      elseif(line MATCHES "${record_line}")
        if(CMAKE_MATCH_2 MATCHES "${leaving_path}")
          return() # a path that leaves the folder is no file of it
        endif()
      else()
        return()
      endif()
    endforeach()
    if(NOT header)
      set(${out} "${lines}" PARENT_SCOPE)
    endif()
  endfunction()
  # Appends each hash of a record to <prefix>_<hash of the escaped path> and sets
  # <prefix>_files to the escaped paths, in the record's order (none where the record is none).
  function(tuvolo_pack_read_hashes file has_header prefix)
    set(files)
    tuvolo_pack_record_lines("${file}" ${has_header} lines)
    if(NOT lines STREQUAL "none")
      if(has_header)
        list(POP_FRONT lines)
      endif()
      foreach(line IN LISTS lines)
        string(REGEX MATCH "${record_line}" line "${line}")
        set(hash ${CMAKE_MATCH_1})
        set(path "${CMAKE_MATCH_2}")
        string(SHA1 id "${path}")
        set(${prefix}_${id} ${${prefix}_${id}} ${hash} PARENT_SCOPE)
        list(APPEND files "${path}")
      endforeach()
    endif()
    set(${prefix}_files "${files}" PARENT_SCOPE)
  endfunction()
  # Sets out to whether the pack in dir is as made: its files those of its record (and its
  # stamp), each with the bytes recorded.
  function(tuvolo_pack_check dir out)
    set(${out} FALSE PARENT_SCOPE)
    if(NOT EXISTS "${dir}/manifest/.stamp")
      return()
    endif()
    tuvolo_pack_read_hashes("${dir}/${hashes_name}" FALSE made)
    tuvolo_pack_find("${dir}" files)
    list(REMOVE_ITEM files "manifest/.stamp" "${hashes_name}")
    list(SORT made_files)
    if(made_files STREQUAL "" OR NOT files STREQUAL made_files)
      return()
    endif()
    foreach(file IN LISTS files)
      string(SHA1 id "${file}")
      tuvolo_pack_unescape(file)
      file(SHA256 "${dir}/${file}" hash)
      if(NOT hash STREQUAL made_${id})
        return()
      endif()
    endforeach()
    set(${out} TRUE PARENT_SCOPE)
  endfunction()
  # Copies a file (a reflink where the file system has them) beside its place, writable, and
  # renames it in.
  function(tuvolo_pack_copy from to)
    file(COPY_FILE "${from}" "${to}.pack-${run}" RESULT error)
    if(NOT error EQUAL 0)
      message(FATAL_ERROR "asset pack: cannot copy ${from} to ${to}: ${error}")
    endif()
    file(CHMOD "${to}.pack-${run}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RENAME "${to}.pack-${run}" "${to}")
  endfunction()

  # ---- the quick check ----
  #
  # The step runs at every build. A tree the last copy made for this pack and this script, with
  # its stamp and every file the pack has still in place, is left as it is (the files' bytes are
  # not read: an author's file stays the author's at the next copy all the same). Otherwise the
  # stamp goes first and comes back last, so that a copy that stops half way leaves a tree the
  # next build copies again.
  set(record "${TREE}/manifest/.pack-files.txt")
  file(SHA256 "${CMAKE_SCRIPT_MODE_FILE}" script_hash)
  string(SUBSTRING ${script_hash} 0 16 script_hash)
  # Sets out to the topmost folder above a tree's file (an escaped path) that is a link, or to
  # "" where none is. Such a link is the author's, wherever it points: no file of the pack is
  # written or removed through it.
  function(tuvolo_pack_link_above file out)
    set(${out} "" PARENT_SCOPE)
    get_filename_component(parent "${file}" DIRECTORY)
    while(NOT parent STREQUAL "")
      set(parent_path "${parent}")
      tuvolo_pack_unescape(parent_path)
      if(IS_SYMLINK "${TREE}/${parent_path}")
        set(${out} "${parent}" PARENT_SCOPE)
      endif()
      get_filename_component(parent "${parent}" DIRECTORY)
    endwhile()
  endfunction()
  # The pack by its folder and the time its stamp was made: a pack made again is copied again.
  # A file in place is there (a link of the author's included) or under a link of the author's.
  macro(tuvolo_pack_tree_is_whole)
    file(TIMESTAMP "${PACK}/manifest/.stamp" pack_time "%s%f" UTC)
    set(header "pack ${script_hash} ${pack_time} ${PACK}")
    set(whole FALSE)
    if(EXISTS "${TREE}/manifest/.stamp")
      tuvolo_pack_record_lines("${record}" TRUE lines)
      list(POP_FRONT lines first)
      set(escaped_header "${header}")
      tuvolo_pack_escape(escaped_header)
      if(first STREQUAL escaped_header)
        set(whole TRUE)
        foreach(line IN LISTS lines)
          string(REGEX MATCH "${record_line}" line "${line}")
          set(file "${CMAKE_MATCH_2}")
          set(path "${file}")
          tuvolo_pack_unescape(path)
          set(path "${TREE}/${path}")
          if(IS_DIRECTORY "${path}" OR NOT (EXISTS "${path}" OR IS_SYMLINK "${path}"))
            tuvolo_pack_link_above("${file}" link)
            if(link STREQUAL "")
              set(whole FALSE)
              break()
            endif()
          endif()
        endforeach()
      endif()
    endif()
  endmacro()
  tuvolo_pack_tree_is_whole()
  if(whole)
    return()
  endif()

  # ---- the pack ----
  #
  # The pack's files are read-only, and it is checked against its record before a tree copies
  # from it; one that is not as made (a file written in place, its record edited or gone) is
  # made again. One run at a time works on a pack: it holds the pack's lock from here to its
  # end, and a make holds it until its pack is in place, so a `.partial-*` folder whose pack is
  # not locked is the leftover of a make that stopped, and goes.
  get_filename_component(cache "${PACK}" DIRECTORY)
  file(MAKE_DIRECTORY "${cache}")
  file(LOCK "${PACK}.lock" GUARD PROCESS RESULT_VARIABLE error)
  if(NOT error EQUAL 0)
    message(FATAL_ERROR "asset pack: cannot lock ${PACK}: ${error}")
  endif()
  tuvolo_pack_tree_is_whole() # another run may have copied it while this one waited
  if(whole)
    return()
  endif()
  file(GLOB partials LIST_DIRECTORIES true "${cache}/*.partial-*")
  foreach(partial IN LISTS partials)
    string(REGEX REPLACE "\\.partial-[^/]*$" "" owner "${partial}")
    if(owner STREQUAL PACK)
      file(REMOVE_RECURSE "${partial}")
    else()
      file(LOCK "${owner}.lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE error)
      if(error EQUAL 0)
        file(REMOVE_RECURSE "${partial}")
        file(LOCK "${owner}.lock" RELEASE)
      endif()
    endif()
  endforeach()

  tuvolo_pack_check("${PACK}" good)
  set(damaged "")
  if(NOT good AND EXISTS "${PACK}")
    set(damaged
        "${PACK} is not as it was made (a file of it changed, or its record ${hashes_name})")
    if(GENERATOR)
      message("asset pack: ${damaged}: it is made again")
    endif()
    file(RENAME "${PACK}" "${PACK}.partial-${run}")
    file(REMOVE_RECURSE "${PACK}.partial-${run}")
  endif()
  if(NOT good)
    # With the pack's stamp gone, the next build configures again, which builds the generator,
    # and makes it.
    if(NOT GENERATOR AND NOT damaged STREQUAL "")
      message(FATAL_ERROR "asset pack: ${damaged}: it is taken away; build again to make it anew")
    elseif(NOT GENERATOR)
      message(FATAL_ERROR "asset pack: ${PACK} is missing: build again to make it")
    endif()
    set(partial "${PACK}.partial-${run}")
    file(MAKE_DIRECTORY "${partial}")
    string(TIMESTAMP started "%s%f" UTC)
    execute_process(COMMAND ${GENERATOR} "${partial}" RESULT_VARIABLE result)
    string(TIMESTAMP finished "%s%f" UTC)
    if(NOT result EQUAL 0)
      file(REMOVE_RECURSE "${partial}")
      message(FATAL_ERROR "assetgen failed (${result})")
    endif()
    math(EXPR tenths "(${finished} - ${started}) / 100000")
    math(EXPR seconds "${tenths} / 10")
    math(EXPR tenth "${tenths} % 10")
    message("assetgen: made the asset pack in ${seconds}.${tenth} s")
    tuvolo_pack_find("${partial}" files)
    list(REMOVE_ITEM files "manifest/.stamp")
    set(text "")
    foreach(file IN LISTS files)
      tuvolo_pack_unescape(file)
      file(SHA256 "${partial}/${file}" hash)
      string(APPEND text "${hash} ${file}\n")
    endforeach()
    file(WRITE "${partial}/${hashes_name}" "${text}")
    execute_process(COMMAND find "${partial}" -type f -perm /222 -exec chmod a-w {} +
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "asset pack: cannot make the files of ${partial} read-only: ${error}")
    endif()
    file(RENAME "${partial}" "${PACK}")
    tuvolo_pack_check("${PACK}" good)
    if(NOT good)
      message(FATAL_ERROR "asset pack: ${PACK} is not as it was made right after its making")
    endif()
    # Packs of other keys are from other generators: older ones, or those of other checkouts
    # sharing the cache. The few made last are kept (a branch's pack stays while the work
    # moves between branches); the older ones go, but for one a run is working on. A tree
    # copied from one of them keeps its files, and its next build configures again and makes
    # the pack anew.
    set(keep 3) # besides this one
    file(GLOB others LIST_DIRECTORIES true "${cache}/*")
    set(dated)
    foreach(other IN LISTS others)
      if(IS_DIRECTORY "${other}" AND NOT other STREQUAL PACK AND NOT other MATCHES "\\.partial-")
        file(TIMESTAMP "${other}/manifest/.stamp" made "%Y%m%d%H%M%S" UTC)
        if(NOT made)
          set(made 00000000000000) # never finished
        endif()
        list(APPEND dated "${made}|${other}")
      endif()
    endforeach()
    list(SORT dated ORDER DESCENDING)
    list(LENGTH dated count)
    if(count GREATER keep)
      list(SUBLIST dated ${keep} -1 older)
      foreach(item IN LISTS older)
        string(REGEX REPLACE "^[^|]*\\|" "" other "${item}")
        file(LOCK "${other}.lock" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE error)
        if(error EQUAL 0)
          file(REMOVE_RECURSE "${other}")
          file(LOCK "${other}.lock" RELEASE)
        endif()
      endforeach()
    endif()
    tuvolo_pack_tree_is_whole() # the new pack's header
  endif()

  # ---- the copy ----
  #
  # A chart author adds songs in the tree and edits its files (README, "Adding a song"): a file
  # of the tree is the author's, and stays whatever the pack now holds, unless its bytes are
  # the pack's, what the last copy put there (by the tree's record, which a fresh configure
  # keeps), or those of another pack of the cache at the same path, by that pack's record. A
  # link of the author's is the author's, whatever it points to. Trees of earlier builds held
  # hard links to the pack: such a file with the pack's bytes becomes the tree's copy, and one
  # the author wrote through is kept and parted from whatever it shares its bytes with. The
  # pack shares its folders with the build tree's own (nexus/ holds the engine's objects too),
  # so only files the last copy put there are removed, and a folder only where the pack now
  # has a file and the folder holds none.
  #
  # One run at a time copies into a tree: it holds the tree's lock (manifest/.pack-lock) from
  # here to its end. A copy writes each file beside its place as "<file>.pack-<run>" and renames
  # it in. Before it makes the first, it adds its run to the tree's list of copies under way
  # (manifest/.pack-runs.txt), and takes it off when the last is renamed in: a run on that list
  # found with the lock held is a copy that was stopped, and its temporaries go. The name alone
  # proves nothing (an author's "tutorial.json.pack-myBackup2024" is named alike), so a file
  # named so by no listed run stays. The record, the list and the stamp are the tree's, in its
  # manifest/: a link there is not written through.
  if(IS_SYMLINK "${TREE}/manifest")
    message(FATAL_ERROR "asset pack: ${TREE}/manifest is a link, and the build writes nothing "
                        "through a link out of the tree (its record of the copy is kept there): "
                        "make it a folder of the tree and build again")
  endif()
  file(MAKE_DIRECTORY "${TREE}/manifest")
  file(LOCK "${TREE}/manifest/.pack-lock" GUARD PROCESS RESULT_VARIABLE error)
  if(NOT error EQUAL 0)
    message(FATAL_ERROR "asset pack: cannot lock ${TREE}: ${error}")
  endif()
  file(REMOVE "${TREE}/manifest/.stamp")
  set(runs_file "${TREE}/manifest/.pack-runs.txt")
  string(REPEAT "[A-Za-z0-9]" 12 run_pattern)
  # Writes the list of copies under way beside its place and renames it in; a list left half
  # written by a stop there is the copy's own file, named after the list, and goes as a leftover.
  function(tuvolo_pack_write_runs text)
    file(WRITE "${runs_file}.pack-${run}" "${text}")
    file(RENAME "${runs_file}.pack-${run}" "${runs_file}")
  endfunction()
  # The list is read only as a file of the tree's own that a copy could have written: never
  # through a link (whose file may name an author's backup), nor a folder, nor a file past the
  # bound (a line per copy stopped in a row: far beyond any tree's). Any of those is set aside
  # under a name of its own, which the build says, and the copies it may have named are not
  # known: their temporaries stay, as the author's would.
  set(stopped_runs "")
  if(IS_SYMLINK "${runs_file}" OR IS_DIRECTORY "${runs_file}")
    set(runs_aside TRUE)
  elseif(EXISTS "${runs_file}")
    file(SIZE "${runs_file}" size)
    if(size LESS 1048576)
      file(STRINGS "${runs_file}" stopped_runs REGEX "^${run_pattern}$")
    else()
      set(runs_aside TRUE)
    endif()
  endif()
  if(runs_aside)
    set(aside "${runs_file}.aside-${run}")
    file(RENAME "${runs_file}" "${aside}" RESULT error)
    if(NOT error EQUAL 0)
      message(FATAL_ERROR "asset pack: ${runs_file}, the list of copies under way, is a link, a "
                          "folder or over 1 MiB, and cannot be set aside (${error}): move it "
                          "away and build again")
    endif()
    message("asset pack: ${runs_file}, the list of copies under way, is a link, a folder or "
            "over 1 MiB, which no copy writes: set aside unread as ${aside}; the temporaries of a "
            "copy stopped before it (<file>.pack-<run>) stay")
  endif()
  list(REMOVE_DUPLICATES stopped_runs)
  set(runs_text "")
  foreach(stopped IN LISTS stopped_runs)
    set(stopped_${stopped} TRUE)
    string(APPEND runs_text "${stopped}\n")
  endforeach()
  tuvolo_pack_write_runs("${runs_text}${run}\n")
  tuvolo_pack_read_hashes("${PACK}/${hashes_name}" FALSE made)
  set(files "${made_files}")
  tuvolo_pack_read_hashes("${record}" TRUE known)
  set(old "${known_files}")
  if(EXISTS "${record}" AND old STREQUAL "")
    message("asset pack: ${record} is not as a copy wrote it (a line of it is not the "
            "record's): the tree's files are told from yours by the packs' bytes alone, and it "
            "is written anew")
  endif()
  file(GLOB others LIST_DIRECTORIES true "${cache}/*")
  foreach(other IN LISTS others)
    if(NOT other STREQUAL PACK AND NOT other MATCHES "\\.partial-")
      tuvolo_pack_read_hashes("${other}/${hashes_name}" FALSE known)
    endif()
  endforeach()

  # The tree's links (a folder of the author's may be one), its files that share their bytes
  # with another file (hard links), and the temporaries of a stopped copy, by id. find does not
  # follow links, so it lists nothing through one.
  set(tops manifest)
  foreach(file IN LISTS files old)
    string(REGEX REPLACE "/.*" "" top "${file}")
    tuvolo_pack_unescape(top)
    if(EXISTS "${TREE}/${top}" OR IS_SYMLINK "${TREE}/${top}")
      list(APPEND tops "${top}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tops)
  string(REPEAT "?" 12 any_run)
  execute_process(COMMAND find ${tops} ! -name "*\n*"
                          "(" -type l -printf "l %p\\n"
                            -o -type f -name "*.pack-${any_run}" -printf "t %p\\n"
                            -o -type f -links +1 -printf "s %p\\n" ")"
                  WORKING_DIRECTORY "${TREE}" OUTPUT_VARIABLE text ERROR_QUIET)
  tuvolo_pack_lines("${text}" found)
  set(links FALSE)
  set(leftovers 0)
  foreach(line IN LISTS found)
    string(SUBSTRING "${line}" 2 -1 file)
    if(line MATCHES "^l ")
      set(links TRUE)
    elseif(line MATCHES "^s ")
      string(SHA1 id "${file}")
      set(shared_${id} TRUE)
    elseif(file MATCHES "^(.+)\\.pack-(${run_pattern})$")
      if(stopped_${CMAKE_MATCH_2} OR (CMAKE_MATCH_1 STREQUAL "manifest/.pack-runs.txt"
                                     AND NOT CMAKE_MATCH_2 STREQUAL run))
        tuvolo_pack_unescape(file)
        file(REMOVE "${TREE}/${file}")
        math(EXPR leftovers "${leftovers} + 1")
      endif()
    endif()
  endforeach()
  if(NOT stopped_runs STREQUAL "")
    tuvolo_pack_write_runs("${run}\n") # their temporaries are gone
  endif()
  if(NOT leftovers EQUAL 0)
    message("asset pack: removed ${leftovers} temporary file(s) of a copy into ${TREE} that "
            "was stopped")
  endif()

  # Sets out to what the copy does with the tree's file (an escaped path): "copy" the pack's
  # there (or remove it, where the pack has none), leave it as it is ("same": the pack's bytes,
  # the tree's own), or "keep" it as the author's; and copies a kept or same file over itself
  # where it shares its bytes.
  function(tuvolo_pack_tree_file file out)
    string(SHA1 id "${file}")
    set(path "${file}")
    tuvolo_pack_unescape(path)
    set(path "${TREE}/${path}")
    set(${out} copy PARENT_SCOPE)
    if(IS_SYMLINK "${path}")
      set(hash "")
      if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
        file(SHA256 "${path}" hash)
      endif()
      if(NOT hash STREQUAL "${made_${id}}" OR hash STREQUAL "")
        set(${out} keep PARENT_SCOPE)
      else()
        set(${out} same PARENT_SCOPE)
      endif()
      return()
    elseif(NOT EXISTS "${path}")
      return()
    endif()
    file(SHA256 "${path}" hash)
    if(hash STREQUAL "${made_${id}}")
      set(${out} same PARENT_SCOPE)
    elseif(hash IN_LIST known_${id})
      return()
    else()
      set(${out} keep PARENT_SCOPE)
    endif()
    if(shared_${id})
      tuvolo_pack_copy("${path}" "${path}")
    endif()
  endfunction()

  set(kept "")
  set(kept_gone "")
  set(blocked "")
  set(linked "")
  set(link "")
  foreach(file IN LISTS old)
    string(SHA1 id "${file}")
    set(path "${file}")
    tuvolo_pack_unescape(path)
    if(links)
      tuvolo_pack_link_above("${file}" link)
    endif()
    if(DEFINED made_${id} OR (IS_DIRECTORY "${TREE}/${path}" AND NOT IS_SYMLINK "${TREE}/${path}")
       OR NOT link STREQUAL "")
      continue()
    endif()
    tuvolo_pack_tree_file("${file}" action)
    if(action STREQUAL "keep")
      list(APPEND kept_gone "${file}")
    else()
      file(REMOVE "${TREE}/${path}")
    endif()
  endforeach()

  set(count 0)
  foreach(file IN LISTS files)
    set(path "${file}")
    tuvolo_pack_unescape(path)
    set(target "${TREE}/${path}")
    set(action "")
    if(links)
      tuvolo_pack_link_above("${file}" link)
    endif()
    if(NOT link STREQUAL "")
      # Under a folder that is a link: the author's, like a linked file.
      set(action linked)
      list(APPEND linked "${link}")
    elseif(IS_DIRECTORY "${target}")
      # A folder where the pack now has a file: removed when it holds no file (a link to a
      # folder is the author's).
      execute_process(COMMAND find "${target}" -mindepth 1 ! -type d -print -quit
                      RESULT_VARIABLE result OUTPUT_VARIABLE inside)
      if(NOT result EQUAL 0 OR NOT inside STREQUAL "" OR IS_SYMLINK "${target}")
        set(action blocked)
        list(APPEND blocked "${file} (a folder holding files)")
      else()
        file(REMOVE_RECURSE "${target}")
      endif()
    else()
      # A file where the pack now has a folder.
      get_filename_component(parent "${file}" DIRECTORY)
      while(NOT parent STREQUAL "")
        set(parent_path "${parent}")
        tuvolo_pack_unescape(parent_path)
        if(IS_DIRECTORY "${TREE}/${parent_path}")
          break()
        elseif(EXISTS "${TREE}/${parent_path}" OR IS_SYMLINK "${TREE}/${parent_path}")
          set(action blocked)
          list(APPEND blocked "${file} (${parent} is a file)")
          break()
        endif()
        get_filename_component(parent "${parent}" DIRECTORY)
      endwhile()
    endif()
    if(NOT action)
      tuvolo_pack_tree_file("${file}" action)
    endif()
    if(action STREQUAL "keep")
      list(APPEND kept "${file}")
    elseif(action STREQUAL "copy")
      get_filename_component(dir "${target}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      tuvolo_pack_copy("${PACK}/${path}" "${target}")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()

  file(READ "${PACK}/${hashes_name}" text)
  file(MAKE_DIRECTORY "${TREE}/manifest")
  file(WRITE "${record}.pack-${run}" "${header}\n${text}")
  file(RENAME "${record}.pack-${run}" "${record}")
  tuvolo_pack_copy("${PACK}/manifest/.stamp" "${TREE}/manifest/.stamp")
  file(REMOVE "${runs_file}") # every temporary of this run is in place

  if(count EQUAL 1)
    message("asset pack: copied 1 file into ${TREE}")
  else()
    message("asset pack: copied ${count} files into ${TREE}")
  endif()
  # Says what a list names, turned back and joined, when it names any.
  function(tuvolo_pack_say list text)
    if(list STREQUAL "")
      return()
    endif()
    list(LENGTH list n)
    set(names "")
    foreach(item IN LISTS list)
      tuvolo_pack_unescape(item)
      string(APPEND names ", ${item}")
    endforeach()
    string(SUBSTRING "${names}" 2 -1 names)
    string(REPLACE "<n>" "${n}" text "${text}")
    message("asset pack: ${text}: ${names}")
  endfunction()
  tuvolo_pack_say("${kept}" "kept <n> file(s) of ${TREE} as yours in place of the pack's \
(remove one and build to take the pack's)")
  tuvolo_pack_say("${kept_gone}" "kept <n> file(s) of ${TREE} that the pack no longer has, as yours")
  list(REMOVE_DUPLICATES linked)
  tuvolo_pack_say("${linked}" "kept <n> folder(s) of ${TREE} that are links as yours, the pack's \
files under them not copied (remove one and build to take the pack's)")
  tuvolo_pack_say("${blocked}" "did not copy <n> file(s) of the pack, a file or folder of ${TREE} \
being in the way (move it away and build to take the pack's)")
endif()
