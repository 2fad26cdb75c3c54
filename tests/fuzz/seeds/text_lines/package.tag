I|cfgapp.zip=5.2.0
i|Cfgapp.Zip=2.1a
P|plist.zip=2011.07
D|model.dat=1=2
I|help.zip
I |x.zip= 7

C|models.zip=4.0