/* Resource and control identifiers of QV_Upgrader.exe.
   Plain preprocessor definitions: included by QV_Upgrader.rc and by the C++ sources. */
#ifndef QV_UPGRADER_RESOURCE_H
#define QV_UPGRADER_RESOURCE_H

/* Resource set of the main frame: icon, menu and document template string. */
#define IDR_MAINFRAME 128

/* Strings. */
#define IDS_APP_TITLE 57344

/* Dialog templates, one per wizard page. */
#define IDD_DOWNLOAD_MODE 101
#define IDD_AGREEMENT 130
#define IDD_VIDEO_UPGRADE 136
#define IDD_STANDBY 140
#define IDD_DIRECTORY_PICKER 163
#define IDD_TURN_ON 164
#define IDD_SERIAL_PORT 165
#define IDD_CPU_UPGRADE 166
#define IDD_FINAL 167
#define IDD_NORMAL_MODE 168
#define IDD_SETTINGS 179
#define IDD_STANDBY_FIRST 182 /* the page for 182 is built from IDD_STANDBY */
#define IDD_WELCOME 183
#define IDD_CONGRATULATIONS 184

/* Bitmaps. */
#define IDB_REAR_DOWNLOAD 150      /* rear panel: RESET button and switch in DOWNLOAD */
#define IDB_STEP_LIST 153          /* the fourteen steps, each with an empty box */
#define IDB_BANNER 160             /* product banner across the top */
#define IDB_RIGHT_EDGE 168         /* band along the right edge */
#define IDB_BOTTOM_STRIP 169       /* band along the bottom */
#define IDB_FRONT_TURN_ON 170      /* front panel: Standby/On switch, power LED on */
#define IDB_REAR_SERIAL 171        /* rear panel: 9-pin serial socket and cable plug */
#define IDB_REAR_OPERATE 172       /* rear panel: RESET button and switch in OPERATE */
#define IDB_FRONT_RESET 173        /* front panel: OK (RESET) button */
#define IDB_FRONT_STANDBY 174      /* front panel: Standby/On switch, LED amber */
#define IDB_SETTINGS_WORKSHEET 180 /* settings worksheet and pencil */
#define IDB_BULLET 181             /* filled box laid over one step of the step list */

/* Menu commands of menu IDR_MAINFRAME (the frame removes the menu). */
#define ID_FILE_EXIT 32771
#define ID_HELP_ABOUT 32772

/* Controls without an identifier of their own. */
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

/* Controls common to the pages. */
#define IDC_BANNER 1065
#define IDC_BANNER_AGREEMENT 1067 /* the banner on the licence page */
#define IDC_STEP_LIST 1069
#define IDC_STEP_LIST_WELCOME 1066 /* the step list on the welcome page */
#define IDC_RIGHT_EDGE 1085
#define IDC_BOTTOM_STRIP 1084
#define IDC_TITLE 1034           /* title of the instruction pages */
#define IDC_TITLE_WORK 1023      /* title of the folder, DSP/MCU and video pages */
#define IDC_TITLE_AGREEMENT 1037 /* title of the licence page */
#define IDC_BODY 1042            /* body text of the instruction pages */
#define IDC_BODY_WORK 1063       /* body text of the folder, DSP/MCU and video pages */
#define IDC_EXIT 1052
#define IDC_BACK 1053
#define IDC_CONTINUE 1054

/* Step bullets, one per step of the step list (1104 is not a bullet). */
#define IDC_BULLET_WELCOME 1106
#define IDC_BULLET_SETTINGS 1092
#define IDC_BULLET_AGREEMENT 1093
#define IDC_BULLET_DIRECTORY 1094
#define IDC_BULLET_SERIAL_PORT 1095
#define IDC_BULLET_STANDBY 1096
#define IDC_BULLET_DOWNLOAD_MODE 1097
#define IDC_BULLET_CPU_UPGRADE 1098
#define IDC_BULLET_NORMAL_MODE 1099
#define IDC_BULLET_TURN_ON 1100
#define IDC_BULLET_VIDEO_UPGRADE 1101
#define IDC_BULLET_STANDBY_AGAIN 1102
#define IDC_BULLET_RESET 1103
#define IDC_BULLET_RESTORE 1105

/* Pictures of the unit on the preparation and serial port pages. */
#define IDC_UNIT_PICTURE 1068
#define IDC_STANDBY_PICTURE 1066 /* the picture on the standby page */

/* Licence page. */
#define IDC_LICENSE_TEXT 1049
#define IDC_ACCEPT 1050
#define IDC_DECLINE 1051
#define IDC_LICENSE_FRAME 1059

/* Upgrade folder page. */
#define IDC_BROWSE 1061
#define IDC_DETECTED_MESSAGE 1104
#define IDC_BROWSE_SPACER 1108
#define IDC_SELECTIONS_GROUP 1070
#define IDC_FOLDER_CAPTION 1076
#define IDC_FOLDER_PATH 1077
#define IDC_MCU_CAPTION 1075
#define IDC_MCU_PATH 1078
#define IDC_DSP1_CAPTION 1111
#define IDC_DSP1_PATH 1112
#define IDC_DSP2_CAPTION 1113
#define IDC_DSP2_PATH 1114
#define IDC_VIDEO_CAPTION 1074
#define IDC_VIDEO_PATH 1079

/* Serial port page. */
#define IDC_PORT_LIST 1080
#define IDC_PORT_STATUS 1081

/* Transfer pages (DSP/MCU and video). */
#define IDC_LOG 1014
#define IDC_PROGRESS 1015
#define IDC_LOG_FRAME 1086 /* black frame around the log box of the DSP/MCU page */
#define IDC_DEBUG 1082
#define IDC_UPGRADE_CPU 1083
#define IDC_UPGRADE_VIDEO 1077
#define IDC_PORT_CHOICE 1115 /* the ports present now, beside Upgrade */

/* Settings page. */
#define IDC_SETTINGS_PICTURE 1091

/* Congratulations page. */
#define IDC_CONGRATULATIONS 1107

#endif
