# One asset pack per checkout, shared by its build trees.
#
# The pack is kept in TUVOLO_PACK_CACHE/<key>, where <key> is a hash of everything the
# generator reads: its own sources, the file writer it shares with the runtime, and the Debian
# fonts it copies. The cache is the user's (~/.cache/tuvolo/assets, or under XDG_CACHE_HOME),
# like the compiler cache: every checkout on the machine shares it, so a fresh clone's trees
# (CI's) link the pack a developer's tree of the same generator made rather than spend a
# minute or two making it again. The environment's TUVOLO_PACK_CACHE, or the variable given
# when a tree is first configured, puts it elsewhere; with no home folder it is .cache/assets
# of the checkout. A tree links the pack's files into its own build folder (assets/, nexus/,
# manifest/, assets-preview.png; hard links, copies where the file system has none, and
# copies of the text files an author edits), so the pack is made once and every later tree
# only links it.
#
# Included by tools/assetgen/CMakeLists.txt for tuvolo_asset_pack(); run as a script
# (cmake -P) by the build to make or link the pack.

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
# for the current key and links it into the build tree.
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
    set(comment "Asset pack ${key}: linking into the tree where needed")
  else()
    message(STATUS "Asset pack ${key}: made by this tree's build")
    set(generate -DGENERATOR=$<TARGET_FILE:${generator}>)
    set(comment
        "Asset pack ${key}: making it where the cache has none, linking into the tree where needed")
  endif()
  # The step runs at every build: a file a chart author removed from the tree is linked again
  # by the next build (README, "Adding a song"). With the tree as the pack left it, the step
  # only sees that each file is there.
  add_custom_target(assets ALL
    COMMAND ${CMAKE_COMMAND} -DPACK=${pack} -DTREE=${PROJECT_BINARY_DIR} ${generate} -P ${script}
    COMMENT "${comment}"
    VERBATIM)
  if(generate)
    add_dependencies(assets ${generator})
  endif()
endfunction()
endif()

# ---- build: make the pack if missing, then link it into the tree ----

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25) # as the project: run as a script, it has no project's policies
  string(REPEAT "[0-9a-f]" 64 sha256_pattern)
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

  # The pack's hashes as it was made, "<sha256> <path>" a file, in .pack-hashes.txt at its top:
  # what is the pack's is judged by these, never by the pack's file as it is now, which an
  # editor writing in place through a tree's hard link (vim does so with a file of several
  # links, `cp -p` too, keeping the old time) may have changed. Its files are made read-only as
  # well, so that such an edit fails rather than reach every tree of the machine.
  set(hashes_name .pack-hashes.txt)
  # Writes the hashes of the pack in dir (beside, then renamed in) and makes its files
  # read-only. A pack made before its hashes were kept has them written at its first link,
  # from its files as they are then: one changed after the pack's stamp (`since`) gets none,
  # what it was made with being lost.
  function(tuvolo_pack_seal dir since)
    tuvolo_pack_find("${dir}" files)
    set(text "")
    foreach(file IN LISTS files)
      if(file STREQUAL "manifest/.stamp" OR file MATCHES "^\\.pack-hashes\\.txt")
        continue()
      endif()
      tuvolo_pack_unescape(file)
      if(NOT since STREQUAL "")
        file(TIMESTAMP "${dir}/${file}" time "%s%f" UTC)
        if(time GREATER since)
          continue()
        endif()
      endif()
      file(SHA256 "${dir}/${file}" hash)
      string(APPEND text "${hash} ${file}\n")
    endforeach()
    string(RANDOM LENGTH 8 suffix)
    file(WRITE "${dir}/${hashes_name}.${suffix}" "${text}")
    file(RENAME "${dir}/${hashes_name}.${suffix}" "${dir}/${hashes_name}")
    execute_process(COMMAND find "${dir}" -type f -perm /222 -exec chmod a-w {} +
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
      message(WARNING "asset pack: cannot make the files of ${dir} read-only: ${error}")
    endif()
  endfunction()
  # Sets <prefix>_<hash of the escaped path> to each file's hash as the pack in dir was made,
  # and <prefix>_sealed where the pack has them.
  function(tuvolo_pack_read_hashes dir prefix)
    if(NOT EXISTS "${dir}/${hashes_name}")
      return()
    endif()
    set(${prefix}_sealed TRUE PARENT_SCOPE)
    file(READ "${dir}/${hashes_name}" text)
    tuvolo_pack_lines("${text}" lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^(${sha256_pattern}) (.+)$")
        string(SHA1 id "${CMAKE_MATCH_2}")
        set(${prefix}_${id} ${CMAKE_MATCH_1} PARENT_SCOPE)
      endif()
    endforeach()
  endfunction()

  if(NOT EXISTS ${PACK}/manifest/.stamp)
    if(NOT GENERATOR)
      message(FATAL_ERROR "The asset pack ${PACK} is gone: configure the tree again to make it")
    endif()
    # Made beside its final place and renamed in, so a pack in the cache is always whole
    # even when a build stops half way or two trees make it at once.
    string(RANDOM LENGTH 8 suffix)
    set(partial ${PACK}.partial-${suffix})
    file(REMOVE_RECURSE ${partial})
    file(MAKE_DIRECTORY ${partial})
    string(TIMESTAMP started "%s%f" UTC)
    execute_process(COMMAND ${GENERATOR} ${partial} RESULT_VARIABLE result)
    string(TIMESTAMP finished "%s%f" UTC)
    if(NOT result EQUAL 0)
      file(REMOVE_RECURSE ${partial})
      message(FATAL_ERROR "assetgen failed (${result})")
    endif()
    math(EXPR tenths "(${finished} - ${started}) / 100000")
    math(EXPR whole "${tenths} / 10")
    math(EXPR tenth "${tenths} % 10")
    message("assetgen: made the asset pack in ${whole}.${tenth} s")
    tuvolo_pack_seal(${partial} "")
    file(RENAME ${partial} ${PACK} RESULT renamed)
    if(NOT renamed EQUAL 0)
      file(REMOVE_RECURSE ${partial}) # another tree finished the same pack first
    endif()
    # Packs of other keys are from other generators: older ones, or those of other checkouts
    # sharing the cache. The few made last are kept (a branch's pack stays while the work
    # moves between branches); the older ones go. A tree that had linked one of them keeps
    # its files, and its next build configures again and makes the pack anew.
    set(keep 3) # besides this one
    get_filename_component(cache ${PACK} DIRECTORY)
    file(GLOB others LIST_DIRECTORIES true ${cache}/*)
    list(REMOVE_ITEM others ${PACK})
    set(dated)
    foreach(other IN LISTS others)
      if(IS_DIRECTORY ${other} AND NOT other MATCHES "\\.partial-")
        file(TIMESTAMP ${other}/manifest/.stamp made "%Y%m%d%H%M%S" UTC)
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
        file(REMOVE_RECURSE ${other})
      endforeach()
    endif()
  endif()

  # ---- the link ----
  #
  # A chart author adds songs in the tree and edits the lists for them (README, "Adding a
  # song"): a file of the tree is the author's, and stays whatever the pack now holds, unless
  # its bytes are the pack's as made, what the last link put there, or those of another pack
  # of the cache at the same path, as that pack was made. The record of the last link lives
  # in the tree beside its files, so a fresh configure (which empties CMakeFiles/) keeps it:
  # a line "pack <script> <pack made> <pack folder>", then "<sha256> <path>" a file
  # the pack has, by its hash as made (a file kept as the author's is listed so, that it stays
  # the author's at every later link) and "0 <path>" a file of the author's the pack no longer
  # has. Links before this record kept theirs in CMakeFiles/, at first with the paths alone:
  # then a file not changed since that link (no newer than its record) is the pack's.
  #
  # The step runs at every build. A tree the last link made for this pack and this script,
  # with its stamp and every file the pack has still in place, is left as it is; otherwise the
  # stamp goes first and comes back last, so that a link that stops half way leaves a tree the
  # next build links again. The pack shares its folders with the build tree's own (nexus/
  # holds the engine's objects too), so only files the last link put there are removed, and
  # a folder only where the pack now has a file and the folder holds none.
  set(record "${TREE}/manifest/.pack-files.txt")
  set(old_record "${TREE}/CMakeFiles/asset-pack-files.txt")
  file(SHA256 "${CMAKE_SCRIPT_MODE_FILE}" script_hash)
  string(SUBSTRING ${script_hash} 0 16 script_hash)
  # The pack by its folder and the time its stamp was made: a pack made again in the same
  # folder (its folder removed by hand) is linked again.
  file(TIMESTAMP "${PACK}/manifest/.stamp" pack_time "%s%f" UTC)
  set(header "pack ${script_hash} ${pack_time} ${PACK}")
  if(EXISTS "${TREE}/manifest/.stamp" AND EXISTS "${record}")
    file(READ "${record}" text)
    tuvolo_pack_lines("${text}" lines)
    list(POP_FRONT lines first)
    set(escaped_header "${header}")
    tuvolo_pack_escape(escaped_header)
    if(first STREQUAL escaped_header)
      set(whole TRUE)
      foreach(line IN LISTS lines)
        if(line MATCHES "^${sha256_pattern} (.+)$")
          set(path "${CMAKE_MATCH_1}")
          tuvolo_pack_unescape(path)
          if(NOT EXISTS "${TREE}/${path}" OR IS_DIRECTORY "${TREE}/${path}")
            set(whole FALSE)
            break()
          endif()
        endif()
      endforeach()
      if(whole)
        return()
      endif()
    endif()
  endif()
  file(REMOVE "${TREE}/manifest/.stamp")

  # What the last link put where: put_<hash of the path> lists the hashes it is known by
  # ("legacy" for a record with the paths alone).
  set(old)
  set(legacy_time "")
  set(lines)
  if(EXISTS "${record}")
    file(READ "${record}" text)
    tuvolo_pack_lines("${text}" lines)
    list(POP_FRONT lines)
  elseif(EXISTS "${old_record}")
    file(READ "${old_record}" text)
    tuvolo_pack_lines("${text}" lines)
    file(TIMESTAMP "${old_record}" legacy_time "%s%f" UTC)
  endif()
  foreach(line IN LISTS lines)
    if(line MATCHES "^(0|${sha256_pattern}) (.+)$")
      set(hash ${CMAKE_MATCH_1})
      set(file "${CMAKE_MATCH_2}")
    elseif(NOT legacy_time STREQUAL "")
      set(hash legacy)
      set(file "${line}")
    else()
      continue()
    endif()
    string(SHA1 id "${file}")
    if(NOT DEFINED put_${id})
      list(APPEND old "${file}")
    endif()
    list(APPEND put_${id} ${hash})
  endforeach()

  # This pack's hashes as made (made_<id>), and those of the other packs of the cache, whose
  # files count as the pack's wherever the tree holds them (other<n>_<id>).
  if(NOT EXISTS "${PACK}/${hashes_name}")
    tuvolo_pack_seal("${PACK}" "${pack_time}")
  endif()
  tuvolo_pack_read_hashes("${PACK}" made)
  get_filename_component(cache "${PACK}" DIRECTORY)
  file(GLOB others LIST_DIRECTORIES true "${cache}/*")
  set(other_packs)
  foreach(other IN LISTS others)
    if(NOT other STREQUAL PACK AND NOT other MATCHES "\\.partial-"
       AND EXISTS "${other}/manifest/.stamp")
      list(APPEND other_packs "${other}")
      list(LENGTH other_packs n)
      tuvolo_pack_read_hashes("${other}" other${n})
    endif()
  endforeach()

  # Sets out to what the link does with the tree's file (an escaped path), given the hash of
  # the pack's as made (empty for a file the pack no longer has, or has no such hash for): "link"
  # it (or remove it), leave it as it is ("same": the bytes are the pack's already), or "keep"
  # it as the author's; and out_hash to the tree's file's hash.
  function(tuvolo_pack_tree_file file pack_hash out out_hash)
    set(${out} link PARENT_SCOPE)
    set(${out_hash} "" PARENT_SCOPE)
    set(path "${file}")
    tuvolo_pack_unescape(path)
    set(path "${TREE}/${path}")
    if(NOT EXISTS "${path}")
      return()
    endif()
    file(SHA256 "${path}" hash)
    set(${out_hash} ${hash} PARENT_SCOPE)
    if(hash STREQUAL pack_hash)
      set(${out} same PARENT_SCOPE)
      return()
    endif()
    string(SHA1 id "${file}")
    if(hash IN_LIST put_${id})
      return()
    endif()
    if("legacy" IN_LIST put_${id})
      file(TIMESTAMP "${path}" time "%s%f" UTC)
      if(NOT time GREATER legacy_time)
        return()
      endif()
    endif()
    set(n 0)
    foreach(other IN LISTS other_packs)
      math(EXPR n "${n} + 1")
      if(other${n}_sealed)
        if(hash STREQUAL "${other${n}_${id}}")
          return()
        endif()
        continue()
      endif()
      # A pack made before its hashes were kept: its file counts while it is no newer than the
      # pack's stamp (a later one was edited through a tree's link, and holds an author's edit).
      set(other_path "${file}")
      tuvolo_pack_unescape(other_path)
      set(other_path "${other}/${other_path}")
      if(EXISTS "${other_path}" AND NOT IS_DIRECTORY "${other_path}")
        file(TIMESTAMP "${other_path}" other_time "%s%f" UTC)
        file(TIMESTAMP "${other}/manifest/.stamp" made "%s%f" UTC)
        if(NOT other_time GREATER made)
          file(SHA256 "${other_path}" other_hash)
          if(hash STREQUAL other_hash)
            return()
          endif()
        endif()
      endif()
    endforeach()
    set(${out} keep PARENT_SCOPE)
  endfunction()

  # The small text files an author edits (charts, lists, scripts, atlas descriptions) are
  # copies in the tree, so that no editor reaches the pack through them; the rest (pictures,
  # sounds, videos) are hard links. A copy is written beside and renamed in, writable.
  set(copied_kinds json txt lua xml)
  list(JOIN copied_kinds "|" copied_pattern)
  set(copied_pattern "\\.(${copied_pattern})$")
  function(tuvolo_pack_copy from to)
    string(RANDOM LENGTH 8 suffix)
    file(COPY_FILE "${from}" "${to}.pack-${suffix}" RESULT error)
    if(NOT error EQUAL 0)
      message(FATAL_ERROR "asset pack: cannot copy ${from} to ${to}: ${error}")
    endif()
    file(CHMOD "${to}.pack-${suffix}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(RENAME "${to}.pack-${suffix}" "${to}")
  endfunction()

  tuvolo_pack_find("${PACK}" files)
  list(FILTER files EXCLUDE REGEX
       "^(manifest/\\.stamp|manifest/\\.pack-files\\.txt|\\.pack-hashes\\.txt.*)$")
  # The tree's files that are hard links: a file the author made theirs there (one written
  # through the link) is parted from the pack, and a copied kind linked by an earlier version
  # of this step is made a copy.
  set(tops)
  foreach(file IN LISTS files)
    string(REGEX REPLACE "/.*" "" top "${file}")
    tuvolo_pack_unescape(top)
    if(EXISTS "${TREE}/${top}")
      list(APPEND tops "${top}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES tops)
  set(shared)
  if(tops)
    execute_process(COMMAND find ${tops} -type f -links +1 ! -name "*\n*"
                    WORKING_DIRECTORY "${TREE}" RESULT_VARIABLE result OUTPUT_VARIABLE text)
    if(result EQUAL 0)
      tuvolo_pack_lines("${text}" shared)
    endif()
  endif()

  set(kept "")
  set(kept_gone "")
  set(blocked "")
  set(damaged "")
  set(record_text "")
  foreach(file IN LISTS old)
    if(file IN_LIST files OR file STREQUAL "manifest/.stamp")
      continue()
    endif()
    set(path "${file}")
    tuvolo_pack_unescape(path)
    if(IS_DIRECTORY "${TREE}/${path}")
      continue() # not what the link put there
    endif()
    tuvolo_pack_tree_file("${file}" "" action tree_hash)
    if(action STREQUAL "keep")
      list(APPEND kept_gone "${file}")
      string(APPEND record_text "0 ${path}\n")
      if(file IN_LIST shared)
        tuvolo_pack_copy("${TREE}/${path}" "${TREE}/${path}")
      endif()
    else()
      file(REMOVE "${TREE}/${path}")
    endif()
  endforeach()

  set(count 0)
  foreach(file IN LISTS files)
    set(path "${file}")
    tuvolo_pack_unescape(path)
    string(SHA1 id "${file}")
    set(pack_hash "${made_${id}}")
    if(NOT pack_hash STREQUAL "")
      string(APPEND record_text "${pack_hash} ${path}\n")
    endif()
    set(target "${TREE}/${path}")
    set(action "")
    if(IS_DIRECTORY "${target}")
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
        elseif(EXISTS "${TREE}/${parent_path}")
          set(action blocked)
          list(APPEND blocked "${file} (${parent} is a file)")
          break()
        endif()
        get_filename_component(parent "${parent}" DIRECTORY)
      endwhile()
    endif()
    if(NOT action)
      tuvolo_pack_tree_file("${file}" "${pack_hash}" action tree_hash)
    endif()
    # The pack's file as it is now, where it matters: before it is linked, and where the
    # tree's differs from it as made (written through a link, the pack's changed with it).
    set(now "")
    if(action STREQUAL "link" OR action STREQUAL "keep")
      file(SHA256 "${PACK}/${path}" now)
      if(NOT now STREQUAL pack_hash)
        list(APPEND damaged "${file}")
      endif()
    endif()
    if(action STREQUAL "keep")
      list(APPEND kept "${file}")
      if(file IN_LIST shared)
        tuvolo_pack_copy("${target}" "${target}")
      endif()
    elseif(action STREQUAL "link" AND NOT now STREQUAL pack_hash)
      # Never linked; a file of the tree the last link put there stays, as the pack's.
      if(NOT tree_hash STREQUAL "")
        string(APPEND record_text "${tree_hash} ${path}\n")
      endif()
    elseif(action STREQUAL "link")
      get_filename_component(dir "${target}" DIRECTORY)
      file(MAKE_DIRECTORY "${dir}")
      if(path MATCHES "${copied_pattern}")
        tuvolo_pack_copy("${PACK}/${path}" "${target}")
      else()
        file(REMOVE "${target}")
        file(CREATE_LINK "${PACK}/${path}" "${target}" COPY_ON_ERROR)
      endif()
      math(EXPR count "${count} + 1")
    elseif(action STREQUAL "same" AND file IN_LIST shared AND path MATCHES "${copied_pattern}")
      tuvolo_pack_copy("${target}" "${target}")
    endif()
  endforeach()

  file(MAKE_DIRECTORY "${TREE}/manifest")
  file(WRITE "${record}.new" "${header}\n${record_text}")
  file(RENAME "${record}.new" "${record}")
  file(REMOVE "${old_record}")
  file(CREATE_LINK "${PACK}/manifest/.stamp" "${TREE}/manifest/.stamp" COPY_ON_ERROR)

  if(count EQUAL 1)
    message("asset pack: linked 1 file into ${TREE}")
  else()
    message("asset pack: linked ${count} files into ${TREE}")
  endif()
  # Names for a message, turned back and joined.
  function(tuvolo_pack_names list out)
    set(text "")
    foreach(item IN LISTS list)
      tuvolo_pack_unescape(item)
      if(text STREQUAL "")
        set(text "${item}")
      else()
        string(APPEND text ", ${item}")
      endif()
    endforeach()
    set(${out} "${text}" PARENT_SCOPE)
  endfunction()
  if(NOT kept STREQUAL "")
    list(LENGTH kept n)
    tuvolo_pack_names("${kept}" names)
    message("asset pack: kept ${n} file(s) of ${TREE} as yours in place of the pack's "
            "(remove one and build to take the pack's): ${names}")
  endif()
  if(NOT kept_gone STREQUAL "")
    list(LENGTH kept_gone n)
    tuvolo_pack_names("${kept_gone}" names)
    message("asset pack: kept ${n} file(s) of ${TREE} that the pack no longer has, as yours: "
            "${names}")
  endif()
  if(NOT damaged STREQUAL "")
    list(LENGTH damaged n)
    tuvolo_pack_names("${damaged}" names)
    message("asset pack: ${n} file(s) of the pack ${PACK} are not as it was made (written in "
            "place through a tree's link), so no tree takes them from it; remove that folder and "
            "build to make the pack again: ${names}")
  endif()
  if(NOT blocked STREQUAL "")
    list(LENGTH blocked n)
    tuvolo_pack_names("${blocked}" names)
    message("asset pack: did not link ${n} file(s) of the pack, a file or folder of ${TREE} "
            "being in the way (move it away and build to take the pack's): ${names}")
  endif()
endif()
