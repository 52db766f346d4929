" w5 assembly source files
autocmd BufNewFile,BufRead *.w5asm setfiletype w5asm
