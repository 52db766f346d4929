" Checks the Vim syntax file against the table of both grammars
" (editors/grammar_cases.tsv): every character of a row's token must lie in
" the row's syntax item. Prints the failures and a summary on standard
" output and ends with an error status when any row fails.
"   vim -Nu NONE -i NONE -es --cmd 'set rtp^=DIR' -c 'let g:table = "TABLE"' -S grammar_cases.vim

" The syntax item at a place; an instruction's operand items are numbered
" by position and named here by the group of their kind, which they link to.
function! s:Item(line, col)
  let name = synIDattr(synID(a:line, a:col, 1), 'name')
  if name =~# '^w5asmOp\d\+v\d\+$'
    let name = matchstr(execute('highlight ' . name), 'links to \zs\S\+')
  endif
  return name
endfunction

syntax on
set filetype=w5asm
let s:rows = []
for s:row in readfile(g:table)
  if s:row !~# '^#' && s:row !=# ''
    call add(s:rows, split(s:row, "\t", 1))
  endif
endfor
" One row a line: the grammar reads each line on its own.
call setline(1, map(copy(s:rows), 'v:val[0]'))
let s:failures = []
for s:i in range(len(s:rows))
  let [s:text, s:token, s:scope, s:item] = s:rows[s:i]
  let s:start = stridx(s:text, s:token)
  let s:found = []
  for s:col in range(s:start + 1, s:start + strlen(s:token))
    call add(s:found, s:Item(s:i + 1, s:col))
  endfor
  if s:start < 0 || uniq(copy(s:found)) != [s:item]
    call add(s:failures, printf("FAIL: '%s': '%s' is in [%s], expected %s", s:text, s:token,
          \ join(uniq(copy(s:found)), ', '), s:item))
  endif
endfor
call writefile(s:failures + [printf('%d rows, %d failures', len(s:rows), len(s:failures))], '/dev/stdout')
if !empty(s:failures)
  cquit
endif
qall!
